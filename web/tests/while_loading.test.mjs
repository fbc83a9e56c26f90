// The page while something is still loading: the worklet for playback (a
// second click on Play, a failed start), and a file being decoded (Play and
// Download wait for it). The loading is held through the page's test hooks,
// so each test acts at the moment it means to, whatever the machine's speed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PageSession, makeWav, temporaryDir, testSignal } from './harness.mjs';

describe('while loading', () => {
  let session;
  let page;
  before(async () => {
    session = await PageSession.open();
    page = session.page;
    await page.evaluate(async () => {
      (await import('./js/test_hooks.js')).testHooks.loopPlayback = true;
    });
  });
  after(() => session?.close());

  // Sets the hook `name` to hold its work once; window.held answers the
  // function that lets it go on, once the work has reached the hook.
  const holdOnce = (name) => page.evaluate(async (name) => {
    const { testHooks } = await import('./js/test_hooks.js');
    window.held = new Promise((reached) => {
      testHooks[name] = () => {
        testHooks[name] = null;
        return new Promise((release) => reached(release));
      };
    });
  }, name);
  const whenHeld = () => page.evaluate(() => window.held.then(() => undefined));
  const release = () => page.evaluate(() => window.held.then((go) => go()));
  const buttons = () => page.evaluate(() => Object.fromEntries(['play', 'download', 'download-dmc'].map((id) => {
    const button = document.getElementById(id);
    return [id, { disabled: button.disabled, text: button.textContent, pressed: button.getAttribute('aria-pressed') }];
  })));
  // Waits until Play has started the sound or shown a failure.
  const settled = () => page.waitForFunction(() => document.querySelector('#play').getAttribute('aria-pressed') === 'true'
    || document.querySelector('#message').className === 'error', { timeout: 0, polling: 50 });
  const stop = async () => {
    await page.click('#play');
    await page.waitForFunction(() => document.querySelector('#play').getAttribute('aria-pressed') === 'false', { timeout: 0, polling: 50 });
  };

  it('starts playing after a second click on Play while the worklet loads', async () => {
    await holdOnce('holdWorkletLoad');
    await page.click('#play');
    await whenHeld();
    const starting = (await buttons()).play;
    assert.equal(starting.pressed, 'false', 'playing before the worklet has loaded');
    await page.click('#play');
    await release();
    await settled();
    await session.idle();
    assert.equal((await session.message()).text, '');
    assert.deepEqual((await buttons()).play, { disabled: false, text: 'Stop', pressed: 'true' });
    await stop();
  });

  it('clears a playback failure once playback starts', async () => {
    await page.evaluate(async () => {
      const { testHooks } = await import('./js/test_hooks.js');
      testHooks.holdWorkletLoad = () => {
        testHooks.holdWorkletLoad = null;
        return Promise.reject(new Error('the worklet could not load'));
      };
    });
    await page.click('#play');
    await settled();
    await session.idle();
    assert.deepEqual(await session.message(), { text: 'Playback failed: the worklet could not load', kind: 'error' });
    assert.deepEqual((await buttons()).play, { disabled: false, text: 'Play', pressed: 'false' });
    await page.click('#play');
    await page.waitForFunction(() => document.querySelector('#play').getAttribute('aria-pressed') === 'true', { timeout: 0, polling: 50 });
    await session.idle();
    assert.equal((await session.message()).text, '');
    await stop();
  });

  async function chooseHeld(file) {
    const loads = await page.evaluate(() => Number(document.body.dataset.loads ?? 0));
    await holdOnce('beforeDecode');
    await (await page.$('#file')).uploadFile(file);
    await whenHeld();
    return () => page.waitForFunction((n) => Number(document.body.dataset.loads ?? 0) > n, { timeout: 0, polling: 50 }, loads);
  }

  it('keeps Play and Download off while a file decodes, then they take the new file', async () => {
    const file = path.join(temporaryDir('loading'), 'stereo.wav');
    fs.writeFileSync(file, makeWav(testSignal(4800, 2, 48000), 2, 48000));
    const loaded = await chooseHeld(file);
    const decoding = await buttons();
    assert.deepEqual([decoding.play.disabled, decoding.download.disabled, decoding['download-dmc'].disabled], [true, true, true]);
    await release();
    await loaded();
    await session.idle();
    const ready = await buttons();
    assert.deepEqual([ready.play.disabled, ready.download.disabled, ready['download-dmc'].disabled], [false, false, false]);
    assert.match(await page.$eval('#source-info', (e) => e.textContent), /^"stereo\.wav": 2 channels, 48000 Hz/);
  });

  it('drops a file still decoding when the demo phrase is chosen', async () => {
    const file = path.join(temporaryDir('loading'), 'late.wav');
    fs.writeFileSync(file, makeWav(testSignal(4800, 1, 22050), 1, 22050));
    const loaded = await chooseHeld(file);
    await page.click('#demo');
    await release();
    await loaded();
    await session.idle();
    assert.match(await page.$eval('#source-info', (e) => e.textContent), /^Demo phrase: mono, 44100 Hz/);
    const ready = await buttons();
    assert.deepEqual([ready.play.disabled, ready.download.disabled, ready['download-dmc'].disabled], [false, false, false]);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
