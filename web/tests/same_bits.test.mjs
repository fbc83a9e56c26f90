// The page's output equals the native core's, bit for bit: the demo phrase
// itself, the "Download WAV" render of the demo and of files made here, and
// the AudioWorklet driven from an OfflineAudioContext.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import {
  PageSession, firstDifference, floatsOf, makeWav, nativeDemo, nativeRender, readWav, temporaryDir, testSignal,
} from './harness.mjs';

const offlineBlockFrames = 512;
const renderQuantum = 128;

// Control settings as the page's controls hold them: slider positions for
// the gains, a list entry for the tick rate.
const settings = [
  { name: 'defaults', inputGain: 1, entry: 31, outputGain: 1 },
  { name: 'PAL $0, hot input', inputGain: 1, entry: 0, outputGain: 0.5 },
  { name: 'NTSC $9, quiet', inputGain: 0.3, entry: 25, outputGain: 0.9 },
];

// What the core receives for a setting: the same float values the page passes.
function coreParameters({ inputGain, entry, outputGain }) {
  return { inputGain: Math.fround(inputGain), rateSetting: Math.fround((entry + 0.5) / 32), outputGain: Math.fround(outputGain) };
}

async function applySetting(session, setting) {
  await session.setControl('input-gain', setting.inputGain);
  await session.setControl('output-gain', setting.outputGain);
  await session.setControl('tick-rate', setting.entry);
}

// Files the test writes: several rates, including ones outside what hosts
// commonly run at, mono and stereo, float and 16-bit.
const files = [
  { name: 'stereo-48k-float.wav', channels: 2, sampleRate: 48000, seconds: 1.5, format: 'float32' },
  { name: 'mono-8k-pcm16.wav', channels: 1, sampleRate: 8000, seconds: 2, format: 'pcm16' },
  { name: 'stereo-192k-float.wav', channels: 2, sampleRate: 192000, seconds: 0.5, format: 'float32' },
];

function writeTestFile(dir, spec) {
  const frames = Math.round(spec.seconds * spec.sampleRate);
  const signal = testSignal(frames, spec.channels, spec.sampleRate);
  const file = path.join(dir, spec.name);
  fs.writeFileSync(file, makeWav(signal, spec.channels, spec.sampleRate, spec.format));
  return file;
}

describe('the page renders what the native core renders', () => {
  let session;
  let demo;
  before(async () => {
    session = await PageSession.open();
    demo = nativeDemo();
  });
  after(() => session?.close());

  it('makes the same demo phrase', async () => {
    const bytes = await session.page.evaluate(async () => {
      const { compileCore, Core } = await import('./js/wasm_core.js');
      const core = await Core.instantiate(await compileCore());
      return Array.from(new Uint8Array(core.demoPhrase().channels[0].buffer));
    });
    assert.equal(firstDifference(floatsOf(Buffer.from(bytes)), demo), null);
  });

  for (const setting of settings) {
    it(`downloads the demo as the native render has it (${setting.name})`, async () => {
      await session.page.click('#demo');
      await session.idle();
      await applySetting(session, setting);
      const wav = readWav(await session.downloadWav());
      assert.deepEqual([wav.code, wav.channels, wav.sampleRate, wav.bits], [3, 1, 44100, 32]);
      const expected = nativeRender(demo, 1, 44100, offlineBlockFrames, coreParameters(setting));
      assert.equal(firstDifference(wav.samples, expected), null);
    });
  }

  it('downloads 16-bit WAV as the native render dithered by at most one step, the same every time', async () => {
    await session.page.click('#demo');
    await session.idle();
    await applySetting(session, settings[0]);
    await session.page.select('#format', 'pcm16');
    const first = readWav(await session.downloadWav());
    const second = readWav(await session.downloadWav());
    await session.page.select('#format', 'float32');
    assert.deepEqual([first.code, first.channels, first.sampleRate, first.bits], [1, 1, 44100, 16]);
    assert.deepEqual(second.samples, first.samples);
    const exact = nativeRender(demo, 1, 44100, offlineBlockFrames, coreParameters(settings[0]));
    let dithered = 0;
    exact.forEach((v, i) => {
      const error = first.samples[i] - v * 32767;
      assert.ok(Math.abs(error) <= 1.5, `sample ${i}: ${first.samples[i]} for ${v}`);
      if (first.samples[i] !== Math.round(v * 32767)) ++dithered;
    });
    // Triangular dither moves about a quarter of the samples off the nearest step.
    assert.ok(dithered > exact.length / 10, `${dithered} of ${exact.length} samples dithered`);
  });

  // An independent reader (sox) takes the page's files as written and finds
  // the same samples: 16-bit ones exactly, float ones to within the 2^-24
  // steps sox's conversion to raw floats keeps.
  it('writes WAV files another program reads back to the same samples', async () => {
    await session.page.click('#demo');
    await session.idle();
    await applySetting(session, settings[1]);
    const dir = temporaryDir('sox');
    for (const format of ['float32', 'pcm16']) {
      await session.page.select('#format', format);
      const file = path.join(dir, `${format}.wav`);
      fs.writeFileSync(file, await session.downloadWav());
      const info = ['-r', '-c', '-s', '-b', '-e'].map((flag) => execFileSync(process.env.VEXOBIT_SOX, ['--i', flag, file], { encoding: 'utf8' }).trim());
      const expected = format === 'float32' ? ['44100', '1', '110248', '32', 'Floating Point PCM'] : ['44100', '1', '110248', '16', 'Signed Integer PCM'];
      assert.deepEqual(info, expected, format);
      const raw = path.join(dir, `${format}.f32`);
      execFileSync(process.env.VEXOBIT_SOX, [file, '-t', 'f32', raw]);
      const read = floatsOf(fs.readFileSync(raw));
      const mine = readWav(fs.readFileSync(file)).samples;
      if (format === 'pcm16') {
        assert.equal(firstDifference(read, Float32Array.from(mine, (v) => v / 32768)), null, format);
      } else {
        assert.equal(read.length, mine.length);
        mine.forEach((v, i) => {
          assert.ok(Math.abs(v - read[i]) <= 2 ** -24, `sample ${i}: ${read[i]} for ${v}`);
        });
      }
    }
    await session.page.select('#format', 'float32');
  });

  for (const spec of files) {
    it(`downloads ${spec.name} as the native render has it, each channel on its own`, async () => {
      const file = writeTestFile(temporaryDir('files'), spec);
      // The native side gets what the page's decoding hands the core (for
      // 16-bit files the file's own samples: see integer_samples.test.mjs).
      const decoded = await session.decodeInPage(file);
      assert.deepEqual([decoded.sampleRate, decoded.channels], [spec.sampleRate, spec.channels]);
      if (spec.format === 'float32') assert.equal(firstDifference(decoded.samples, testSignal(decoded.samples.length / spec.channels, spec.channels, spec.sampleRate)), null);
      await session.chooseFile(file);
      assert.equal((await session.message()).kind, 'info', (await session.message()).text);
      await applySetting(session, settings[1]);
      const wav = readWav(await session.downloadWav());
      assert.deepEqual([wav.code, wav.channels, wav.sampleRate], [3, spec.channels, spec.sampleRate]);
      const expected = nativeRender(decoded.samples, spec.channels, spec.sampleRate, offlineBlockFrames, coreParameters(settings[1]));
      assert.equal(firstDifference(wav.samples, expected), null);
    });
  }

  // The worklet as live playback runs it, in an OfflineAudioContext.
  async function workletRender(interleaved, channelCount, sampleRate, parameters) {
    const bytes = await session.page.evaluate(async (samples, channelCount, sampleRate, parameters) => {
      const { compileCore } = await import('./js/wasm_core.js');
      const { createVexobitNode } = await import('./js/vexobit_node.js');
      const frames = samples.length / channelCount;
      const context = new OfflineAudioContext(channelCount, frames, sampleRate);
      const buffer = context.createBuffer(channelCount, frames, sampleRate);
      for (let c = 0; c < channelCount; ++c) {
        buffer.copyToChannel(Float32Array.from({ length: frames }, (_, i) => samples[i * channelCount + c]), c);
      }
      const player = new AudioBufferSourceNode(context, { buffer });
      const node = await createVexobitNode(context, await compileCore(), channelCount, parameters);
      player.connect(node).connect(context.destination);
      player.start(0);
      const rendered = await context.startRendering();
      const out = new Float32Array(frames * channelCount);
      for (let c = 0; c < channelCount; ++c) rendered.getChannelData(c).forEach((v, i) => (out[i * channelCount + c] = v));
      return Array.from(new Uint8Array(out.buffer));
    }, Array.from(interleaved), channelCount, sampleRate, parameters);
    return floatsOf(Buffer.from(bytes));
  }

  for (const setting of [settings[0], settings[1]]) {
    it(`plays the demo through the AudioWorklet as the native render has it (${setting.name})`, async () => {
      const parameters = coreParameters(setting);
      const played = await workletRender(demo, 1, 44100, parameters);
      assert.equal(firstDifference(played, nativeRender(demo, 1, 44100, renderQuantum, parameters)), null);
    });
  }

  it('plays a stereo file made here through the AudioWorklet as the native render has it', async () => {
    const signal = testSignal(24000, 2, 48000);
    const parameters = coreParameters(settings[2]);
    const played = await workletRender(signal, 2, 48000, parameters);
    assert.equal(firstDifference(played, nativeRender(signal, 2, 48000, renderQuantum, parameters)), null);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
