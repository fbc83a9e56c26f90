// The page's controls, operated through the DOM and the keyboard: the
// plug-in's own display texts, the tick-rate list, the views following the
// controls, Play/Stop, and the A/B switch's fade.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { PageSession, firstDifference, floatsOf, nativeDemo, nativeDisplay, nativeRender, readWav } from './harness.mjs';

const inputGain = 0;
const rateSetting = 1;

// Every slider position the page can send, as the float the core gets.
const sliderValues = Array.from({ length: 1001 }, (_, i) => Math.fround(Number((i / 1000).toFixed(3))));

// The core's settings the worklet tests start from: the plug-in's defaults.
const startSettings = { inputGain: 1, rateSetting: Math.fround(0.99), outputGain: 1 };

// The demo phrase played through the page's AudioWorklet in an
// OfflineAudioContext, with the given AudioParam values set at their times
// (seconds); what it rendered.
async function renderDemoThroughWorklet(page, paramEvents) {
  const bytes = await page.evaluate(async (paramEvents) => {
    const { compileCore, Core } = await import('./js/wasm_core.js');
    const { createVexobitNode } = await import('./js/vexobit_node.js');
    const module = await compileCore();
    const demo = (await Core.instantiate(module)).demoPhrase();
    const context = new OfflineAudioContext(1, demo.length, demo.sampleRate);
    const buffer = context.createBuffer(1, demo.length, demo.sampleRate);
    buffer.copyToChannel(demo.channels[0], 0);
    const player = new AudioBufferSourceNode(context, { buffer });
    const node = await createVexobitNode(context, module, 1, { inputGain: 1, rateSetting: 0.99, outputGain: 1 });
    for (const { name, value, seconds } of paramEvents) node.parameters.get(name).setValueAtTime(value, seconds);
    player.connect(node).connect(context.destination);
    player.start(0);
    const rendered = await context.startRendering();
    return Array.from(new Uint8Array(rendered.getChannelData(0).buffer));
  }, paramEvents);
  return floatsOf(Buffer.from(bytes));
}

describe('controls', () => {
  let session;
  let page;
  before(async () => {
    session = await PageSession.open();
    page = session.page;
  });
  after(() => session?.close());

  it('lists the 32 tick rates with the plug-in\'s texts, in table order, NTSC $F chosen', async () => {
    const options = await page.$$eval('#tick-rate option', (list) => list.map((o) => ({ value: o.value, text: o.textContent, selected: o.selected })));
    assert.equal(options.length, 32);
    const settings = options.map((_, entry) => Math.fround((entry + 0.5) / 32));
    assert.deepEqual(options.map((o) => o.text), nativeDisplay(rateSetting, settings));
    options.forEach((option, entry) => {
      const chip = entry < 16 ? 'PAL' : 'NTSC';
      assert.ok(option.text.startsWith(`${chip} $${(entry % 16).toString(16).toUpperCase()} - `), option.text);
    });
    assert.equal(options[0].text, 'PAL $0 - 4177.40');
    assert.equal(options[31].text, 'NTSC $F - 33143.90');
    assert.deepEqual(options.filter((o) => o.selected).map((o) => o.value), ['31']);
  });

  it('gives every slider position of a gain the plug-in\'s display text', async () => {
    const texts = await page.evaluate(async (values) => {
      const { compileCore, Core } = await import('./js/wasm_core.js');
      const core = await Core.instantiate(await compileCore());
      return values.map((v) => core.displayText(0, v));
    }, sliderValues);
    assert.deepEqual(texts, nativeDisplay(inputGain, sliderValues));
  });

  const gainCases = [
    { value: 1, text: '0.00' },
    { value: 0.5, text: '-6.0' },
    { value: 0.1, text: '-20.' },
    { value: 0, text: '-oo' },
    { value: 0.001, text: '-60.' },
  ];
  for (const id of ['input-gain', 'output-gain']) {
    it(`shows ${id} in dB as the slider moves`, async () => {
      for (const { value, text } of gainCases) {
        await session.setControl(id, value);
        const shown = await page.$eval(`#${id}-text`, (o) => o.value);
        const spoken = await page.$eval(`#${id}`, (r) => r.getAttribute('aria-valuetext'));
        assert.deepEqual([shown, spoken], [text, `${text} dB`], `value ${value}`);
      }
      await session.setControl(id, 1);
    });
  }

  // vexobit-render's -p 'Input gain=-6 dB' gives the core float(pow(10,
  // dB / 20)); these values were printed from that in C. The sliders' steps
  // of 0.001 miss them, so a gain's field takes a level typed in dB.
  const typedLevels = [
    { id: 'input-gain', typed: '-6', value: 0.501187205 },
    { id: 'output-gain', typed: '-3 dB', value: 0.707945764 },
    { id: 'output-gain', typed: '-0.1', value: 0.988553107 },
    { id: 'input-gain', typed: '-60', value: 0.00100000005 },
    { id: 'input-gain', typed: '-oo', value: 0 },
  ];
  const typeLevel = async (id, text) => {
    await page.$eval(`#${id}-text`, (field) => field.select());
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
    await session.idle();
  };

  it('takes a level typed in dB as vexobit-render does, and renders with it', async () => {
    for (const { id, typed, value } of typedLevels) {
      await typeLevel(id, typed);
      const index = id === 'input-gain' ? inputGain : 2;
      const [text] = nativeDisplay(index, [Math.fround(value)]);
      assert.equal(await page.$eval(`#${id}-text`, (f) => f.value), text, typed);
      assert.equal(await page.$eval(`#${id}`, (r) => r.getAttribute('aria-valuetext')), `${text} dB`, typed);
      const slider = Number(await page.$eval(`#${id}`, (r) => r.value));
      assert.ok(Math.abs(slider - value) <= 0.0005, `${typed}: slider at ${slider}`);
    }
    await typeLevel('input-gain', '-6');
    await typeLevel('output-gain', '-3');
    const rendered = readWav(await session.downloadWav()).samples;
    const parameters = { inputGain: Math.fround(0.501187205), rateSetting: Math.fround(31.5 / 32), outputGain: Math.fround(0.707945764) };
    assert.equal(firstDifference(rendered, nativeRender(nativeDemo(), 1, 44100, 512, parameters)), null);
    await session.setControl('input-gain', 1);
    await session.setControl('output-gain', 1);
  });

  it('turns down a typed level that is none, keeping the gain', async () => {
    const refusals = [
      { typed: '+3', message: /^Input gain: 3 dB is above the highest level, 0 dB\.$/ },
      { typed: 'loud', message: /^Input gain: "loud" is not a level; type one in dB, such as -6 or -oo\.$/ },
    ];
    await typeLevel('input-gain', '-6');
    for (const { typed, message } of refusals) {
      await typeLevel('input-gain', typed);
      const shown = await session.message();
      assert.equal(shown.kind, 'error', typed);
      assert.match(shown.text, message);
      assert.equal(await page.$eval('#input-gain-text', (f) => f.value), '-6.0', typed);
    }
    await typeLevel('input-gain', '0');
    assert.equal((await session.message()).text, '');
    assert.equal(await page.$eval('#input-gain-text', (f) => f.value), '0.00');
  });

  it('works from the keyboard', async () => {
    await page.focus('#input-gain');
    await page.keyboard.press('Home');
    assert.equal(await page.$eval('#input-gain-text', (o) => o.value), '-oo');
    await page.keyboard.press('End');
    assert.equal(await page.$eval('#input-gain-text', (o) => o.value), '0.00');
    await page.focus('#tick-rate');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.$eval('#tick-rate', (s) => s.selectedOptions[0].textContent), 'NTSC $E - 24858.00');
    await page.keyboard.press('ArrowDown');

    // Tab reaches every control, in reading order.
    await page.focus('#file');
    const reached = [];
    for (let i = 0; i < 20; ++i) {
      reached.push(await page.evaluate(() => document.activeElement.id));
      await page.keyboard.press('Tab');
    }
    const expected = ['file', 'demo', 'format', 'download', 'input-gain', 'tick-rate', 'output-gain', 'play',
      'listen-vexobit', 'zoom', 'position', 'benchmark'];
    assert.deepEqual(reached.filter((id) => expected.includes(id)).slice(0, expected.length), expected);
  });

  it('labels every control', async () => {
    const unlabelled = await page.$$eval('input, select', (controls) => controls.filter((c) => c.labels.length === 0).map((c) => c.id));
    assert.deepEqual(unlabelled, []);
    const blankButtons = await page.$$eval('button', (buttons) => buttons.filter((b) => !b.textContent.trim()).map((b) => b.id));
    assert.deepEqual(blankButtons, []);
  });

  it('redraws the waveform and the spectrogram when a control changes, and zooms to milliseconds', async () => {
    const pictures = () => page.evaluate(() => ['waveform', 'spectrogram'].map((id) => document.getElementById(id).toDataURL()));
    const before = await pictures();
    await session.setControl('tick-rate', 0);
    const afterRate = await pictures();
    assert.notEqual(afterRate[0], before[0], 'waveform');
    assert.notEqual(afterRate[1], before[1], 'spectrogram');
    await session.setControl('tick-rate', 31);
    assert.deepEqual(await pictures(), before, 'back to the first setting, back to the first picture');

    await session.setControl('zoom', 1);
    await session.setControl('position', 0.5);
    const span = await page.$eval('#view-span', (e) => e.textContent);
    const samples = Number(/\((\d+) samples\)/.exec(span)[1]);
    assert.ok(samples <= 0.005 * 44100, span);
    assert.notDeepEqual(await pictures(), before);
  });

  it('plays and stops, and switches A/B while playing without a restart', async () => {
    // Looped through the page's test hook, the 2.5 s demo plays until Stop
    // however long the clicks below take.
    const setLoop = (loop) => page.evaluate(async (loop) => {
      (await import('./js/test_hooks.js')).testHooks.loopPlayback = loop;
    }, loop);
    const pressed = () => page.$eval('#play', (b) => b.getAttribute('aria-pressed'));
    await setLoop(true);
    try {
      await page.click('#play');
      await page.waitForFunction(() => document.querySelector('#play').getAttribute('aria-pressed') === 'true', { timeout: 0 });
      await page.click('label:has(#listen-dry)');
      assert.equal(await page.$eval('#listen-dry', (r) => r.checked), true);
      await session.setControl('output-gain', 0.5);
      assert.equal(await pressed(), 'true');
      await page.click('label:has(#listen-vexobit)');
      assert.equal(await pressed(), 'true');
      await page.click('#play');
      await page.waitForFunction(() => document.querySelector('#play').textContent === 'Play', { timeout: 0 });
      assert.equal(await pressed(), 'false');
      assert.equal((await session.message()).text, '');
      await session.setControl('output-gain', 1);
    } finally {
      await setLoop(false);
    }

    // Unlooped, the sound ends by itself and the button says Play again.
    const states = await page.evaluate(() => new Promise((resolve) => {
      const play = document.querySelector('#play');
      const seen = [];
      new MutationObserver(() => {
        seen.push(play.getAttribute('aria-pressed'));
        if (seen.includes('true') && seen.at(-1) === 'false') resolve(seen);
      }).observe(play, { attributes: true, attributeFilter: ['aria-pressed'] });
      play.click();
    }));
    assert.deepEqual([states[0], states.at(-1)], ['true', 'false']);
    assert.equal(await page.$eval('#play', (b) => b.textContent), 'Play');
    assert.equal((await session.message()).text, '');
  });

  // In an OfflineAudioContext the switch happens at a known time: Vexobit's
  // exact output before it, a fade of 10 ms (441 frames, and one more for the
  // rounding of the fade's steps) between the two sounds, then the dry input
  // exactly. The switch is read per render quantum, so it falls on one.
  it('fades from Vexobit to the dry sound in 10 ms', async () => {
    const demo = nativeDemo();
    const switchFrame = 172 * 128;
    const played = await renderDemoThroughWorklet(page, [{ name: 'wet', value: 0, seconds: switchFrame / 44100 }]);
    const wet = nativeRender(demo, 1, 44100, 128, startSettings);
    const fadeEnd = switchFrame + 442;
    assert.equal(firstDifference(played.subarray(0, switchFrame), wet.subarray(0, switchFrame)), null);
    assert.equal(firstDifference(played.subarray(fadeEnd), demo.subarray(fadeEnd)), null);
    for (let i = switchFrame; i < fadeEnd; ++i) {
      const low = Math.min(demo[i], wet[i]) - 1e-6;
      const high = Math.max(demo[i], wet[i]) + 1e-6;
      assert.ok(played[i] >= low && played[i] <= high, `frame ${i}: ${played[i]} outside ${low}..${high}`);
    }
  });

  // Control changes while playing reach the core from the next render
  // quantum on, as a host's parameter changes reach it from the next block.
  it('passes control changes to the AudioWorklet\'s core at the next render quantum', async () => {
    const demo = nativeDemo();
    const changes = [
      { frame: 100 * 128, name: 'rateSetting', index: 1, value: Math.fround(0.5 / 32) },
      { frame: 300 * 128, name: 'inputGain', index: 0, value: Math.fround(0.5) },
      { frame: 500 * 128, name: 'outputGain', index: 2, value: Math.fround(0.25) },
      { frame: 700 * 128, name: 'rateSetting', index: 1, value: Math.fround(20.5 / 32) },
    ];
    // Half a frame early: the quantum starting at the frame is the first to see it.
    const played = await renderDemoThroughWorklet(page,
      changes.map(({ frame, name, value }) => ({ name, value, seconds: (frame - 0.5) / 44100 })));
    const expected = nativeRender(demo, 1, 44100, 128, startSettings, changes);
    assert.equal(firstDifference(played, expected), null);
    const unchanged = nativeRender(demo, 1, 44100, 128, startSettings);
    assert.notEqual(firstDifference(played, unchanged), null, 'the changes made a difference');
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
