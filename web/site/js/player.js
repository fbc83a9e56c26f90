// Live playback: the source through the Vexobit worklet in an AudioContext
// at the source's own sample rate, so the core sees the same samples as in
// the offline render (the browser resamples only on the way to the speakers).
import { testHooks } from './test_hooks.js';
import { createVexobitNode, setNodeControls, setNodeWet } from './vexobit_node.js';

export class Player {
  constructor(module) {
    this.module = module;
    this.session = null;
    this.buffers = new WeakMap();
  }

  get playing() {
    return this.session !== null;
  }

  async play(source, parameters, wet, onEnded) {
    await this.stop();
    const context = new AudioContext({ sampleRate: source.sampleRate, latencyHint: 'interactive' });
    const session = { context, node: null, player: null };
    this.session = session;
    try {
      const node = await createVexobitNode(context, this.module, source.channels.length, parameters, wet);
      const player = new AudioBufferSourceNode(context, { buffer: this.bufferOf(source), loop: testHooks.loopPlayback });
      player.connect(node).connect(context.destination);
      player.onended = () => {
        if (this.session === session) this.stop().then(onEnded);
      };
      Object.assign(session, { node, player });
      await context.resume();
      player.start();
    } catch (error) {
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
