// The AudioWorklet side of live playback: moves each render quantum through
// the wasm core, one signal path per channel, and fades between the dry
// input and Vexobit for the A/B switch. Controls arrive as k-rate AudioParams,
// read here without allocation or locks; the core keeps running while the
// dry sound plays, so switching back is seamless.
import { Core, Parameter } from './wasm_core.js';

// Length of the A/B crossfade.
const fadeSeconds = 0.01;

class VexobitProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    const control = (name, defaultValue) => ({ name, defaultValue, minValue: 0, maxValue: 1, automationRate: 'k-rate' });
    return [control('inputGain', 1), control('rateSetting', 0.99), control('outputGain', 1), control('wet', 1)];
  }

  constructor(options) {
    super();
    const { module, channelCount, wet } = options.processorOptions;
    const core = Core.instantiateNow(module);
    this.channels = Array.from({ length: channelCount }, () => core.createChannel());
    this.mix = wet;
    this.mixStep = 1 / (fadeSeconds * sampleRate);
    this.sizeViews(128);
  }

  // Views of the core's buffers and a silent input, one quantum long, made
  // ahead so that process() creates no objects.
  sizeViews(frames) {
    this.frames = frames;
    this.outputs = this.channels.map((channel) => channel.output.subarray(0, frames));
    this.silence = new Float32Array(frames);
  }

  process(inputs, outputs, parameters) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    if (frames !== this.frames) this.sizeViews(frames);
    const inputGain = parameters.inputGain[0];
    const rateSetting = parameters.rateSetting[0];
    const outputGain = parameters.outputGain[0];
    const target = parameters.wet[0];
    const startMix = this.mix;
    let endMix = startMix;
    for (let c = 0; c < this.channels.length; ++c) {
      const channel = this.channels[c];
      channel.setParameter(Parameter.inputGain, inputGain);
      channel.setParameter(Parameter.rateSetting, rateSetting);
      channel.setParameter(Parameter.outputGain, outputGain);
      // An input with no channels (the source has ended) is silence.
      const dry = c < input.length ? input[c] : this.silence;
      const wet = this.outputs[c];
      channel.input.set(dry);
      channel.process(frames, sampleRate);
      const out = output[c];
      if (startMix === target && target === 1) {
        out.set(wet);
      } else if (startMix === target && target === 0) {
        out.set(dry);
      } else {
        endMix = this.blend(dry, wet, out, frames, startMix, target);
      }
    }
    this.mix = endMix;
    return true;
  }

  // A linear fade from `mix` toward `target`; answers where it got to.
  blend(dry, wet, out, frames, mix, target) {
    for (let i = 0; i < frames; ++i) {
      mix = target > mix ? Math.min(target, mix + this.mixStep) : Math.max(target, mix - this.mixStep);
      out[i] = dry[i] + (wet[i] - dry[i]) * mix;
    }
    return mix;
  }
}

registerProcessor('vexobit', VexobitProcessor);
