// Files the page must turn down with a clear message, keeping the sound it
// has; and an hour-long file, rendered with progress and a way to cancel.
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
  // 2^31 bytes, as many as Chromium cannot read at once (written sparse: it
  // takes no disk space). The page says so rather than the browser's
  // misleading "permission problems".
  { file: 'two-gigabytes.wav', size: 2 ** 31, message: /^"two-gigabytes\.wav" is too large for this page \(2\.15 GB\); it takes files of up to 2 GB\./ },
];

describe('bad input', () => {
  let session;
  let dir;
  before(async () => {
    session = await PageSession.open();
    dir = temporaryDir('bad');
  });
  after(() => session?.close());

  for (const { file, bytes, size, message } of refusals) {
    it(`turns down ${file} with a message and keeps the demo`, async () => {
      const where = path.join(dir, file);
      fs.writeFileSync(where, bytes ?? '');
      if (size) fs.truncateSync(where, size);
      await session.chooseFile(where);
      const shown = await session.message();
      assert.equal(shown.kind, 'error');
      assert.match(shown.text, message);
      assert.doesNotMatch(shown.text, /permission/);
      assert.match(shown.text, /The previous sound is still loaded\./);
      assert.match(await session.page.$eval('#source-info', (e) => e.textContent), /^Demo phrase: mono, 44100 Hz/);
    });
  }

  it('renders an hour-long file with progress, the page answering mid-render, and a way to cancel', { timeout: 300_000 }, async () => {
    const { page } = session;
    const sampleRate = 8000;
    const frames = 3600 * sampleRate;
    const where = path.join(dir, 'hour.wav');
    // A quiet tone, written in pieces: 57.6 MB of 16-bit samples.
    const samples = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) samples[i] = 0.3 * Math.sin((2 * Math.PI * 440 * i) / sampleRate);
    fs.writeFileSync(where, makeWav(samples, 1, sampleRate, 'pcm16'));
    await session.chooseFile(where);
    assert.match(await page.$eval('#source-info', (e) => e.textContent), /"hour\.wav": mono, 8000 Hz, 60 min 0\.0 s/);
    await page.select('#format', 'pcm16');

    // Each render is held after a chunk (the first, then the first past
    // half way) through the page's test hook: the test acts while it runs,
    // however fast the machine renders.
    const holdRender = (from) => page.evaluate(async (from) => {
      const { testHooks } = await import('./js/test_hooks.js');
      window.renderHeld = new Promise((held) => {
        testHooks.afterDownloadChunk = (done) => {
          if (done < from) return undefined;
          testHooks.afterDownloadChunk = null;
          return new Promise((resume) => held({ done, resume }));
        };
      }).then(({ done, resume }) => {
        window.resumeRender = resume;
        return done;
      });
    }, from);
    const whileHeld = () => page.evaluate(async () => {
      const done = await window.renderHeld;
      const progress = document.querySelector('#progress');
      return { done, progress: progress.hidden ? null : progress.value, message: document.querySelector('#message').textContent };
    });

    await holdRender(0);
    await page.click('#download');
    const first = await whileHeld();
    assert.ok(first.done > 0 && first.done < 1, `held at ${first.done}`);
    assert.equal(first.progress, first.done);
    assert.equal(first.message, 'Rendering "hour.wav"…');
    await page.click('#cancel');
    await page.evaluate(() => window.resumeRender());
    await session.idle();
    assert.equal((await session.message()).text, 'Download cancelled.');
    assert.equal(await page.$eval('#progress', (p) => p.hidden), true);

    // Then in full.
    await holdRender(0.5);
    const download = session.downloadWav();
    const half = await whileHeld();
    assert.ok(half.done >= 0.5 && half.done < 1, `held at ${half.done}`);
    assert.equal(half.progress, half.done);
    await page.evaluate(() => window.resumeRender());
    const wav = readWav(await download);
    assert.deepEqual([wav.code, wav.channels, wav.sampleRate, wav.bits, wav.samples.length], [1, 1, sampleRate, 16, frames]);
    assert.match((await session.message()).text, /^Rendered "hour\.wav": 60 min 0\.0 s/);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
