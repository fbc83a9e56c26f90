// WAV files built chunk by chunk into a Blob, so an hour of audio never sits
// in one array: 32-bit float, or 16-bit with triangular (TPDF) dither.

export const WavFormat = Object.freeze({ float32: 'float32', pcm16: 'pcm16' });

const bytesPerSample = { float32: 4, pcm16: 2 };
// The RIFF sizes are 32-bit.
const maxDataBytes = 0xffffffff - 64;

export function wavDataBytes(frames, channelCount, format) {
  return frames * channelCount * bytesPerSample[format];
}

export function fitsInWav(frames, channelCount, format) {
  return wavDataBytes(frames, channelCount, format) <= maxDataBytes;
}

export class WavWriter {
  constructor(channelCount, sampleRate, format) {
    if (!(format in bytesPerSample)) throw new Error(`unknown WAV format ${format}`);
    this.channelCount = channelCount;
    this.sampleRate = sampleRate;
    this.format = format;
    this.parts = [];
    this.frames = 0;
    // Fixed seed: the same render gives the same file.
    this.noise = 0x9e3779b9;
  }

  // outputs: one Float32Array per channel, all the same length.
  add(outputs) {
    const frames = outputs[0].length;
    const count = frames * this.channelCount;
    if (this.format === WavFormat.float32) {
      const samples = new Float32Array(count);
      outputs.forEach((channel, c) => {
        for (let i = 0; i < frames; ++i) samples[i * this.channelCount + c] = channel[i];
      });
      this.parts.push(samples);
    } else {
      const samples = new Int16Array(count);
      for (let i = 0; i < frames; ++i) {
        for (let c = 0; c < this.channelCount; ++c) samples[i * this.channelCount + c] = this.dithered(outputs[c][i]);
      }
      this.parts.push(samples);
    }
    this.frames += frames;
  }

  // Sum of two uniform values: triangular noise of +-1 step, then rounding.
  dithered(x) {
    const scaled = (Number.isFinite(x) ? x : 0) * 32767 + this.uniform() - this.uniform();
    return Math.max(-32768, Math.min(32767, Math.round(scaled)));
  }

  // xorshift32 mapped to 0..1.
  uniform() {
    let s = this.noise;
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    this.noise = s >>> 0;
    return this.noise / 4294967296;
  }

  blob() {
    return new Blob([this.header(), ...this.parts], { type: 'audio/wav' });
  }

  header() {
    const float = this.format === WavFormat.float32;
    const sampleBytes = bytesPerSample[this.format];
    const dataBytes = this.frames * this.channelCount * sampleBytes;
    // Float files carry the extended fmt chunk and a fact chunk, as the format asks.
    const fmtBytes = float ? 18 : 16;
    const factBytes = float ? 12 : 0;
    const headerBytes = 12 + 8 + fmtBytes + factBytes + 8;
    const view = new DataView(new ArrayBuffer(headerBytes));
    let at = 0;
    const text = (s) => {
      for (const ch of s) view.setUint8(at++, ch.charCodeAt(0));
    };
    const u32 = (v) => {
      view.setUint32(at, v, true);
      at += 4;
    };
    const u16 = (v) => {
      view.setUint16(at, v, true);
      at += 2;
    };
    text('RIFF');
    u32(headerBytes - 8 + dataBytes);
    text('WAVE');
    text('fmt ');
    u32(fmtBytes);
    u16(float ? 3 : 1);
    u16(this.channelCount);
    u32(this.sampleRate);
    u32(this.sampleRate * this.channelCount * sampleBytes);
    u16(this.channelCount * sampleBytes);
    u16(sampleBytes * 8);
    if (float) {
      u16(0);
      text('fact');
      u32(4);
      u32(this.frames);
    }
    text('data');
    u32(dataBytes);
    return view.buffer;
  }
}
