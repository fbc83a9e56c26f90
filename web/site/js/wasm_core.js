// vexobit.wasm and its C interface, for the page and the AudioWorklet alike.
// The module is compiled once on the page and handed to the worklet, so both
// run the same code. Its memory is fixed in size: the typed-array views made
// here stay valid for the instance's lifetime.

export const Parameter = Object.freeze({ inputGain: 0, rateSetting: 1, outputGain: 2 });

// The plug-in's defaults: 0 dB, NTSC $F, 0 dB.
export const defaultParameters = Object.freeze({ inputGain: 1, rateSetting: 0.99, outputGain: 1 });

// The module's only import: an abort inside the core ends up here.
const imports = {
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`the signal path stopped (code ${code})`);
    },
  },
};

export async function compileCore(url = new URL('../vexobit.wasm', import.meta.url)) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load ${url}: HTTP ${response.status}`);
  // From bytes rather than streaming, so any server's MIME type for .wasm will do.
  return WebAssembly.compile(await response.arrayBuffer());
}

export class Core {
  static async instantiate(module) {
    return new Core(await WebAssembly.instantiate(module, imports));
  }

  // For the AudioWorklet, which has no event loop turn to wait for.
  static instantiateNow(module) {
    return new Core(new WebAssembly.Instance(module, imports));
  }

  constructor(instance) {
    this.api = instance.exports;
    this.api._initialize();
    this.maxBlockFrames = this.api.vexobit_max_block_frames();
    this.rateCount = this.api.vexobit_rate_count();
  }

  // One signal path with its own state; throws when wasm memory is full.
  createChannel(parameters = defaultParameters) {
    const pointer = this.api.vexobit_create();
    if (pointer === 0) throw new Error('out of memory for another channel');
    const channel = new CoreChannel(this, pointer);
    channel.setParameters(parameters);
    return channel;
  }

  // The plug-in's own display text for a parameter value.
  displayText(index, value) {
    const bytes = new Uint8Array(this.api.memory.buffer);
    let at = this.api.vexobit_parameter_display(index, value);
    let text = '';
    while (bytes[at] !== 0) text += String.fromCharCode(bytes[at++]);
    return text;
  }

  rateEntry(setting) {
    return this.api.vexobit_rate_entry(setting);
  }

  // The tick-rate setting that stands for table entry `entry`, as the
  // other formats have it.
  rateSettingOf(entry) {
    return this.api.vexobit_rate_setting_of(entry);
  }

  demoPhrase() {
    const frames = this.api.vexobit_demo_frames();
    const samples = new Float32Array(this.api.memory.buffer, this.api.vexobit_demo_phrase(), frames).slice();
    return { channels: [samples], sampleRate: this.api.vexobit_demo_sample_rate(), length: frames };
  }
}

// A channel used after destroy() throws instead of writing into memory that
// is no longer its own: its methods check, and its input and output become
// empty, so that setting samples into them throws a RangeError.
export class CoreChannel {
  constructor(core, pointer) {
    const { api, maxBlockFrames } = core;
    if (!pointer) throw new Error('no channel to wrap');
    this.api = api;
    this.pointer = pointer;
    this.maxBlockFrames = maxBlockFrames;
    this.input = new Float32Array(api.memory.buffer, api.vexobit_input(pointer), maxBlockFrames);
    this.output = new Float32Array(api.memory.buffer, api.vexobit_output(pointer), maxBlockFrames);
  }

  setParameters({ inputGain, rateSetting, outputGain }) {
    this.setParameter(Parameter.inputGain, inputGain);
    this.setParameter(Parameter.rateSetting, rateSetting);
    this.setParameter(Parameter.outputGain, outputGain);
  }

  setParameter(index, value) {
    this.api.vexobit_set_parameter(this.live(), index, value);
  }

  getParameter(index) {
    return this.api.vexobit_get_parameter(this.live(), index);
  }

  // `frames` samples of `input` into `output`; at most maxBlockFrames.
  process(frames, sampleRate) {
    return this.api.vexobit_process(this.live(), frames, sampleRate);
  }

  // Once is enough; again does nothing.
  destroy() {
    if (!this.pointer) return;
    this.api.vexobit_destroy(this.pointer);
    this.pointer = 0;
    this.input = new Float32Array(0);
    this.output = new Float32Array(0);
  }

  live() {
    if (!this.pointer) throw new Error('this channel was destroyed');
    return this.pointer;
  }
}
