// vexobit.wasm's C interface and its JavaScript wrapper when they are used
// wrongly or run out of room: a null, destroyed or made-up channel is never
// written through, and a full memory answers null, the instance carrying on.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { PageSession } from './harness.mjs';

describe('the wasm interface', () => {
  let session;
  before(async () => {
    session = await PageSession.open();
  });
  after(() => session?.close());

  // Each call is made on a fresh instance with one live channel; the whole
  // of wasm memory is compared before and after.
  it('ignores a null, destroyed or made-up channel in every call, writing nothing', async () => {
    const results = await session.page.evaluate(async () => {
      const { compileCore, Core } = await import('./js/wasm_core.js');
      const module = await compileCore();
      const channels = {
        null: () => 0,
        destroyed: (api) => {
          const channel = api.vexobit_create();
          api.vexobit_destroy(channel);
          return channel;
        },
        'inside a live one': (api, live) => live + 64,
      };
      const calls = {
        set_parameter: (api, c) => api.vexobit_set_parameter(c, 0, 0.25),
        get_parameter: (api, c) => api.vexobit_get_parameter(c, 2),
        process: (api, c) => api.vexobit_process(c, 128, 44100),
        input: (api, c) => api.vexobit_input(c),
        output: (api, c) => api.vexobit_output(c),
        destroy: (api, c) => api.vexobit_destroy(c),
      };
      const results = [];
      for (const [kind, make] of Object.entries(channels)) {
        for (const [name, call] of Object.entries(calls)) {
          const { api } = await Core.instantiate(module);
          const live = api.vexobit_create();
          const channel = make(api, live);
          const before = new Uint8Array(api.memory.buffer).slice();
          const answer = call(api, channel) ?? 0;
          const after = new Uint8Array(api.memory.buffer);
          let changed = 0;
          for (let i = 0; i < after.length; ++i) if (after[i] !== before[i]) ++changed;
          // The live channel still takes a block.
          const processed = api.vexobit_process(live, 128, 44100);
          results.push({ kind, name, answer, changed, processed });
        }
      }
      return results;
    });
    for (const { kind, name, answer, changed, processed } of results) {
      assert.deepEqual({ answer, changed, processed }, { answer: 0, changed: 0, processed: 128 }, `${name} on a ${kind} channel`);
    }
  });

  it('throws when a destroyed channel is used through the wrapper, and destroys once', async () => {
    const outcomes = await session.page.evaluate(async () => {
      const { compileCore, Core } = await import('./js/wasm_core.js');
      const core = await Core.instantiate(await compileCore());
      const channel = core.createChannel();
      channel.destroy();
      const uses = {
        setParameter: () => channel.setParameter(0, 0.5),
        getParameter: () => channel.getParameter(0),
        process: () => channel.process(128, 44100),
        'input.set': () => channel.input.set(new Float32Array(128)),
        'output.set': () => channel.output.set(new Float32Array(128)),
        'destroy again': () => channel.destroy(),
      };
      return Object.entries(uses).map(([use, run]) => {
        try {
          run();
          return { use, threw: null };
        } catch (error) {
          return { use, threw: `${error.constructor.name}: ${error.message}` };
        }
      });
    });
    for (const { use, threw } of outcomes) {
      if (use === 'destroy again') assert.equal(threw, null, use);
      else if (use.endsWith('.set')) assert.match(String(threw), /^RangeError/, use);
      else assert.equal(threw, 'Error: this channel was destroyed', use);
    }
  });

  it('answers null for a channel when memory is full, and the instance carries on', async () => {
    const outcome = await session.page.evaluate(async () => {
      const { compileCore, Core } = await import('./js/wasm_core.js');
      const module = await compileCore();
      const core = await Core.instantiate(module);
      const channels = [];
      let refusal;
      try {
        for (;;) channels.push(core.createChannel());
      } catch (error) {
        refusal = error.message;
      }
      const rawAnswer = core.api.vexobit_create();
      // Room for one again: the new channel renders as one in a fresh instance.
      channels.pop().destroy();
      const again = core.createChannel();
      const fresh = (await Core.instantiate(module)).createChannel();
      const block = Float32Array.from({ length: 512 }, (_, i) => Math.sin(i / 7));
      const outputs = [again, fresh].map((channel) => {
        channel.input.set(block);
        channel.process(block.length, 44100);
        return Array.from(channel.output.subarray(0, block.length));
      });
      return { count: channels.length, refusal, rawAnswer, same: outputs[0].every((v, i) => Object.is(v, outputs[1][i])) };
    });
    assert.ok(outcome.count > 10, `${outcome.count} channels`);
    assert.equal(outcome.refusal, 'out of memory for another channel');
    assert.equal(outcome.rawAnswer, 0);
    assert.equal(outcome.same, true);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
