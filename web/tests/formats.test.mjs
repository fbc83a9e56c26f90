// Compressed and other container formats, made here with sox: the page reads
// each file's own sample rate from its header, decodes at that rate, and
// renders what it decoded as the native core does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PageSession, firstDifference, nativeRender, readWav, siteDir, temporaryDir } from './harness.mjs';

const { sniffSampleRate } = await import(path.join(siteDir, 'js', 'sample_rate_sniffer.js'));
const sox = process.env.VEXOBIT_SOX;

const formats = [
  { file: 'tones.flac', sampleRate: 22050, channels: 2 },
  { file: 'tones-96k.flac', sampleRate: 96000, channels: 1 },
  { file: 'tones.ogg', sampleRate: 32000, channels: 1 },
  { file: 'tones-24bit.wav', sampleRate: 11025, channels: 2, args: ['-b', '24'] },
];

const parameters = { inputGain: Math.fround(0.8), rateSetting: Math.fround(9.5 / 32), outputGain: 1 };

describe('file formats', () => {
  let session;
  let dir;
  before(async () => {
    assert.ok(sox, 'VEXOBIT_SOX is not set');
    session = await PageSession.open();
    dir = temporaryDir('formats');
  });
  after(() => session?.close());

  for (const spec of formats) {
    it(`takes ${spec.file} at ${spec.sampleRate} Hz and renders it as the native core does`, async () => {
      const file = path.join(dir, spec.file);
      execFileSync(sox, ['-n', '-r', String(spec.sampleRate), '-c', String(spec.channels), ...(spec.args ?? []), file,
        'synth', '0.4', 'sine', '300', 'square', '710', 'vol', '0.6']);
      assert.equal(sniffSampleRate(new Uint8Array(fs.readFileSync(file))), spec.sampleRate);

      await session.chooseFile(file);
      const message = await session.message();
      assert.notEqual(message.kind, 'error', message.text);
      const channels = spec.channels === 1 ? 'mono' : `${spec.channels} channels`;
      assert.match(await session.page.$eval('#source-info', (e) => e.textContent), new RegExp(`^"${spec.file}": ${channels}, ${spec.sampleRate} Hz, 0\\.4`));
      // The views draw the first channel only, and say so.
      const viewNote = await session.page.$eval('#view-channel', (e) => (e.checkVisibility() ? e.textContent : null));
      assert.equal(viewNote, spec.channels === 1 ? null : `Both views show the first of the ${spec.channels} channels; Play and Download WAV take all of them.`);

      await session.setControl('input-gain', 0.8);
      await session.setControl('tick-rate', 9);
      const wav = readWav(await session.downloadWav());
      const decoded = await session.decodeInPage(file);
      assert.deepEqual([wav.channels, wav.sampleRate], [spec.channels, spec.sampleRate]);
      assert.equal(firstDifference(wav.samples, nativeRender(decoded.samples, spec.channels, spec.sampleRate, 512, parameters)), null);
    });
  }

  it('takes a file dropped on the page', async () => {
    const file = path.join(dir, 'dropped.flac');
    execFileSync(sox, ['-n', '-r', '44100', '-c', '1', file, 'synth', '0.7', 'sine', '440']);
    await session.dropFile(file);
    assert.match(await session.page.$eval('#source-info', (e) => e.textContent), /^"dropped\.flac": mono, 44100 Hz, 0\.70 s/);
  });

  // Chromium has no AIFF decoder; other browsers do.
  it('reads the rate of an AIFF file, and says so when the browser cannot decode it', async () => {
    const file = path.join(dir, 'tones.aiff');
    execFileSync(sox, ['-n', '-r', '11025', '-c', '2', file, 'synth', '0.4', 'sine', '300']);
    assert.equal(sniffSampleRate(new Uint8Array(fs.readFileSync(file))), 11025);
    await session.chooseFile(file);
    const message = await session.message();
    assert.equal(message.kind, 'error');
    assert.match(message.text, /"tones\.aiff" looks like AIFF at 11025 Hz, but this browser could not decode it/);
  });

  // Headers are read from whatever the user drops: cut short or garbled,
  // they give a rate or null, never an exception.
  it('reads cut-short and garbled headers without throwing', () => {
    let seed = 2024;
    const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32;
    for (const name of ['tones.flac', 'tones.ogg', 'tones-24bit.wav', 'tones.aiff']) {
      const whole = new Uint8Array(fs.readFileSync(path.join(dir, name)));
      for (let length = 0; length <= Math.min(whole.length, 400); ++length) {
        const cut = whole.slice(0, length);
        const garbled = cut.slice();
        for (let k = 0; k < 4 && length > 0; ++k) garbled[Math.floor(random() * length)] = Math.floor(random() * 256);
        for (const bytes of [cut, garbled]) {
          const rate = sniffSampleRate(bytes);
          assert.ok(rate === null || (Number.isInteger(rate) && rate > 0), `${name} cut to ${length}: ${rate}`);
        }
      }
    }
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
