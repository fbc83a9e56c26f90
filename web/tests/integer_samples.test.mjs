// 8- and 16-bit integer files reach the core as vexobit-render reads them
// (libsndfile: each integer divided by 2^(b-1)), though Chromium's decoder
// divides positive samples by 2^(b-1) - 1. Files holding every possible
// sample value, made with sox, whose own reading agrees with libsndfile's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PageSession, firstDifference, floatsOf, nativeRender, readWav, siteDir, temporaryDir } from './harness.mjs';

const { restoreIntegerSamples } = await import(path.join(siteDir, 'js', 'integer_samples.js'));
const sox = process.env.VEXOBIT_SOX;

// Every integer of `bits`, lowest first.
function everyCode(bits) {
  const full = 2 ** (bits - 1);
  return Int32Array.from({ length: 2 * full }, (_, i) => i - full);
}

// How decoders turn an integer sample into a float.
const decoders = [
  { name: 'divides by 2^(b-1)', bits: [8, 16], decode: (x, bits) => x / 2 ** (bits - 1) },
  {
    name: 'divides positive samples by 2^(b-1) - 1 in float (Chromium)',
    bits: [8, 16],
    decode: (x, bits) => (x < 0 ? x / 2 ** (bits - 1) : Math.fround(x * Math.fround(1 / (2 ** (bits - 1) - 1)))),
  },
  {
    name: 'takes them as 16-bit samples, then as Chromium (Chromium\'s FLAC)',
    bits: [8],
    decode: (x) => (x < 0 ? (x * 256) / 32768 : Math.fround(x * 256 * Math.fround(1 / 32767))),
  },
];

// Files of every code, as [channels][frames] of integers: each channel in
// another order.
function channelsOf(codes, count) {
  return Array.from({ length: count }, (_, c) => Int32Array.from(codes, (_, i) => codes[(i * (2 * c + 1) + c * 977) % codes.length]));
}

const files = [
  { name: '16-bit.wav', bits: 16, channels: 1 },
  { name: '16-bit-stereo.wav', bits: 16, channels: 2 },
  // Three channels: sox writes WAVE_FORMAT_EXTENSIBLE.
  { name: '16-bit-3ch.wav', bits: 16, channels: 3, extensible: true },
  { name: '8-bit.wav', bits: 8, channels: 1 },
  { name: '16-bit.flac', bits: 16, channels: 2 },
  { name: '8-bit.flac', bits: 8, channels: 1 },
  // Decoded exactly already: left as it is.
  { name: '24-bit.wav', bits: 24, channels: 1 },
];

// The file made with sox from raw integers; answers its path and sox's
// reading of it as interleaved floats.
function makeFile(dir, { name, bits, channels }) {
  const codes = channelsOf(everyCode(Math.min(bits, 16)), channels);
  const frames = codes[0].length;
  const raw = Buffer.alloc(frames * channels * 2);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) raw.writeInt16LE(codes[c][i] * 2 ** (16 - Math.min(bits, 16)), (i * channels + c) * 2);
  }
  const rawFile = path.join(dir, `${name}.raw`);
  fs.writeFileSync(rawFile, raw);
  const file = path.join(dir, name);
  const encoding = bits === 8 && name.endsWith('.wav') ? ['-e', 'unsigned'] : ['-e', 'signed'];
  execFileSync(sox, ['-D', '-t', 'raw', '-r', '44100', '-e', 'signed', '-b', '16', '-c', String(channels), rawFile, '-b', String(bits), ...encoding, file]);
  const read = path.join(dir, `${name}.f32`);
  execFileSync(sox, [file, '-t', 'f32', read]);
  return { file, samples: floatsOf(fs.readFileSync(read)) };
}

describe('integer samples', () => {
  for (const { name, bits: widths, decode } of decoders) {
    for (const bits of widths) {
      it(`gives back every ${bits}-bit sample from a decoder that ${name}`, () => {
        const codes = everyCode(bits);
        const expected = Float32Array.from(codes, (x) => x / 2 ** (bits - 1));
        const channels = [Float32Array.from(codes, (x) => decode(x, bits)), Float32Array.from(codes.toReversed(), (x) => decode(x, bits))];
        restoreIntegerSamples(channels, bits);
        assert.equal(firstDifference(channels[0], expected), null);
        assert.equal(firstDifference(channels[1], expected.toReversed()), null);
      });
    }
  }

  it('leaves samples that no integer gives as they are', () => {
    for (const samples of [[0.3, -0.25, 0.5], [0.5, 1 / 3, -1], [0.25, -0.1]]) {
      const channels = [Float32Array.from(samples)];
      restoreIntegerSamples(channels, 16);
      assert.equal(firstDifference(channels[0], Float32Array.from(samples)), null, String(samples));
    }
  });
});

describe('integer files in the page', () => {
  let session;
  let dir;
  before(async () => {
    assert.ok(sox, 'VEXOBIT_SOX is not set');
    session = await PageSession.open();
    dir = temporaryDir('integer');
  });
  after(() => session?.close());

  for (const spec of files) {
    it(`decodes ${spec.name} to the samples sox and vexobit-render read`, async () => {
      const { file, samples } = makeFile(dir, spec);
      if (spec.extensible) assert.equal(fs.readFileSync(file).readUInt16LE(20), 0xfffe, 'WAVE_FORMAT_EXTENSIBLE');
      const decoded = await session.decodeInPage(file);
      assert.equal(decoded.channels, spec.channels);
      assert.equal(firstDifference(decoded.samples, samples), null);
    });
  }

  it('renders a 16-bit file from the file\'s own samples', async () => {
    const { file, samples } = makeFile(dir, { name: 'render.wav', bits: 16, channels: 2 });
    await session.chooseFile(file);
    assert.equal((await session.message()).kind, 'info', (await session.message()).text);
    const wav = readWav(await session.downloadWav());
    const parameters = { inputGain: 1, rateSetting: Math.fround(0.99), outputGain: 1 };
    assert.equal(firstDifference(wav.samples, nativeRender(samples, 2, 44100, 512, parameters)), null);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
