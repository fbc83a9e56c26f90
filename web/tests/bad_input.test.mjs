// Files the page must turn down with a clear message, keeping the sound it
// has; and an hour-long file, rendered with progress while the page stays
// responsive.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PageSession, makeWav, readWav, temporaryDir } from './harness.mjs';

// A WAV header over samples of another rate.
function wavAtRate(sampleRate, frames) {
  return makeWav(new Float32Array(frames).fill(0.25), 1, sampleRate, 'pcm16');
}

const refusals = [
  { file: 'notes.txt', bytes: Buffer.from('These are notes, not sound.\n'.repeat(40)), message: /could not be decoded/ },
  { file: 'noise.mp3', bytes: Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919) % 251)), message: /could not be decoded/ },
  { file: 'empty.wav', bytes: Buffer.alloc(0), message: /is empty \(0 bytes\)/ },
  { file: 'no-samples.wav', bytes: wavAtRate(44100, 0), message: /holds no audio \(0 samples\)/ },
  // Cut off inside its header.
  { file: 'cut-short.wav', bytes: wavAtRate(22050, 4000).subarray(0, 40), message: /looks like WAV at 22050 Hz, but this browser could not decode it/ },
  { file: 'too-slow.wav', bytes: wavAtRate(1000, 1000), message: /is at 1000 Hz; browsers decode 3000 to 768000 Hz only/ },
];

describe('bad input', () => {
  let session;
  let dir;
  before(async () => {
    session = await PageSession.open();
    dir = temporaryDir('bad');
  });
  after(() => session?.close());

  for (const { file, bytes, message } of refusals) {
    it(`turns down ${file} with a message and keeps the demo`, async () => {
      const where = path.join(dir, file);
      fs.writeFileSync(where, bytes);
      await session.chooseFile(where);
      const shown = await session.message();
      assert.equal(shown.kind, 'error');
      assert.match(shown.text, message);
      assert.match(shown.text, /The previous sound is still loaded\./);
      assert.match(await session.page.$eval('#source-info', (e) => e.textContent), /^Demo phrase: mono, 44100 Hz/);
    });
  }

  it('renders an hour-long file with progress, a responsive page, and a way to cancel', { timeout: 300_000 }, async () => {
    const sampleRate = 8000;
    const frames = 3600 * sampleRate;
    const where = path.join(dir, 'hour.wav');
    // A quiet tone, written in pieces: 57.6 MB of 16-bit samples.
    const samples = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) samples[i] = 0.3 * Math.sin((2 * Math.PI * 440 * i) / sampleRate);
    fs.writeFileSync(where, makeWav(samples, 1, sampleRate, 'pcm16'));
    await session.chooseFile(where);
    assert.match(await session.page.$eval('#source-info', (e) => e.textContent), /"hour\.wav": mono, 8000 Hz, 60 min 0\.0 s/);

    await session.page.select('#format', 'pcm16');
    // Cancelled halfway.
    await session.page.click('#download');
    await session.page.waitForFunction(() => document.querySelector('#progress').value > 0.05, { timeout: 60_000, polling: 20 });
    await session.page.click('#cancel');
    await session.idle();
    assert.equal((await session.message()).text, 'Download cancelled.');

    // Then in full, the page answering all along.
    const download = session.downloadWav();
    const delays = [];
    let rendering = true;
    download.finally(() => (rendering = false)).catch(() => {});
    let progressSeen = 0;
    while (rendering) {
      const asked = performance.now();
      const progress = await session.page.$eval('#progress', (p) => (p.hidden ? null : p.value));
      delays.push(performance.now() - asked);
      if (progress !== null) progressSeen = Math.max(progressSeen, progress);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const wav = readWav(await download);
    assert.deepEqual([wav.code, wav.channels, wav.sampleRate, wav.bits, wav.samples.length], [1, 1, sampleRate, 16, frames]);
    assert.ok(progressSeen > 0, 'progress shown');
    assert.ok(Math.max(...delays) < 1000, `the page took ${Math.max(...delays).toFixed(0)} ms to answer`);
    assert.match((await session.message()).text, /^Rendered "hour\.wav": 60 min 0\.0 s/);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
