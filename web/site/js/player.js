// Live playback: the source through the Vexobit worklet in an AudioContext
// at the source's own sample rate, so the core sees the same samples as in
// the offline render (the browser resamples only on the way to the speakers).
import { testHooks } from './test_hooks.js';
import { createVexobitNode, loadVexobitProcessor, setNodeControls, setNodeWet } from './vexobit_node.js';

export class Player {
  constructor(module) {
    this.module = module;
    this.session = null;
    this.buffers = new WeakMap();
  }

  // True once a sound has started, not while it is starting.
  get playing() {
    return this.session?.started === true;
  }

  // Starts `source`; controls() answers { parameters, wet } as they are
  // once the worklet has loaded. Answers true when the sound plays, false
  // when stop() (or another play()) came first; throws when it cannot start.
  async play(source, controls, onEnded) {
    await this.stop();
    const context = new AudioContext({ sampleRate: source.sampleRate, latencyHint: 'interactive' });
    const session = { context, node: null, player: null, started: false };
    this.session = session;
    const current = () => this.session === session;
    try {
      await loadVexobitProcessor(context);
      if (!current()) return false;
      const { parameters, wet } = controls();
      const node = await createVexobitNode(context, this.module, source.channels.length, parameters, wet);
      if (!current()) return false;
      const player = new AudioBufferSourceNode(context, { buffer: this.bufferOf(source), loop: testHooks.loopPlayback });
      player.connect(node).connect(context.destination);
      player.onended = () => {
        if (current()) this.stop().then(onEnded);
      };
      Object.assign(session, { node, player });
      await context.resume();
      if (!current()) return false;
      player.start();
      session.started = true;
      return true;
    } catch (error) {
      // Stopped while starting: the context was closed under the start on
      // purpose, which is no failure.
      if (!current()) return false;
      await this.stop();
      throw error;
    }
  }

  setControls(parameters) {
    if (this.session?.node) setNodeControls(this.session.node, this.session.context, parameters);
  }

  setWet(wet) {
    if (this.session?.node) setNodeWet(this.session.node, this.session.context, wet);
  }

  async stop() {
    const session = this.session;
    if (!session) return;
    this.session = null;
    try {
      session.player?.stop();
    } catch {
      // Never started: nothing to stop.
    }
    await session.context.close();
  }

  bufferOf(source) {
    let buffer = this.buffers.get(source);
    if (!buffer) {
      buffer = new AudioBuffer({ numberOfChannels: source.channels.length, length: source.length, sampleRate: source.sampleRate });
      source.channels.forEach((samples, c) => buffer.copyToChannel(samples, c));
      this.buffers.set(source, buffer);
    }
    return buffer;
  }
}
