// The AudioWorklet side of live playback: moves each render quantum through
// the wasm core, one signal path per channel, and fades between the dry
// input and Vexobit for the A/B switch. Controls arrive as k-rate AudioParams,
// read here without allocation or locks; the core keeps running while the
// dry sound plays, so switching back is seamless.
import { Core } from './wasm_core.js';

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
    this.silence = new Float32Array(core.maxBlockFrames);
    this.mix = wet;
    this.mixStep = 1 / (fadeSeconds * sampleRate);
  }

  process(inputs, outputs, parameters) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    const target = parameters.wet[0];
    const startMix = this.mix;
    let endMix = startMix;
    for (let c = 0; c < this.channels.length; ++c) {
      const channel = this.channels[c];
      channel.setParameters({
        inputGain: parameters.inputGain[0],
        rateSetting: parameters.rateSetting[0],
        outputGain: parameters.outputGain[0],
      });
      // An input with no channels (the source has ended) is silence.
      const dry = c < input.length ? input[c] : this.silence;
      channel.input.set(dry.subarray(0, frames));
      channel.process(frames, sampleRate);
      const out = output[c];
      if (startMix === target && target === 1) {
        out.set(channel.output.subarray(0, frames));
      } else if (startMix === target && target === 0) {
        out.set(dry.subarray(0, frames));
      } else {
        endMix = this.blend(dry, channel.output, out, frames, startMix, target);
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
