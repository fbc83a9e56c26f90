// "Download .dmc" gives, byte for byte, the file vexobit-render writes for the
// same sound, tick rate and input gain, and the page says the register values
// the command line says; a sound too long for one sample is turned down with
// the same rates that fit.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PageSession, makeWav, temporaryDir, testSignal } from './harness.mjs';

const renderTool = process.env.VEXOBIT_RENDER;

const cases = [
  { name: 'stereo at 48 kHz, mixed to mono, NTSC $F', file: 'stereo-48k.wav', channels: 2, sampleRate: 48000, seconds: 0.6, entry: 31, inputGain: '1' },
  { name: 'mono at 44.1 kHz, PAL $3, input gain 0.3', file: 'mono-44k.wav', channels: 1, sampleRate: 44100, seconds: 1.2, entry: 3, inputGain: '0.3' },
  { name: 'mono at 8 kHz, below the tick rate of NTSC $E', file: 'mono-8k.wav', channels: 1, sampleRate: 8000, seconds: 0.5, entry: 30, inputGain: '0.8' },
];

// The command line's -p value for a list entry: the setting the page sends.
const settingOf = (entry) => ((entry + 0.5) / 32).toFixed(6);

function writeTestFile(dir, spec) {
  const file = path.join(dir, spec.file);
  const frames = Math.round(spec.seconds * spec.sampleRate);
  fs.writeFileSync(file, makeWav(testSignal(frames, spec.channels, spec.sampleRate), spec.channels, spec.sampleRate));
  return file;
}

// The command line's .dmc of a file, and what it said on stderr.
function commandLineDmc(file, entry, inputGain) {
  const output = path.join(temporaryDir('cli'), 'out.dmc');
  const run = spawnSync(renderTool, [file, '-o', output, '-p', `0=${inputGain}`, '-p', `1=${settingOf(entry)}`], { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr, bytes: run.status === 0 ? fs.readFileSync(output) : null };
}

// The register lines, from "$4010" on, without the file name line.
const registerLines = (text) => text.split('\n').map((line) => line.trim()).filter((line) => line.startsWith('$40'));

describe('Download .dmc', () => {
  let session;
  let dir;
  before(async () => {
    assert.ok(renderTool, 'VEXOBIT_RENDER is not set');
    session = await PageSession.open();
    dir = temporaryDir('dmc');
  });
  after(() => session?.close());

  async function downloadDmc() {
    const downloads = temporaryDir('download');
    const cdp = await session.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    const done = new Promise((resolve, reject) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve(path.join(downloads, event.guid));
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await session.page.click('#download-dmc');
    const file = await done;
    await session.idle();
    await cdp.detach();
    return fs.readFileSync(file);
  }

  for (const spec of cases) {
    it(`gives the command line's bytes and register values (${spec.name})`, async () => {
      const file = writeTestFile(dir, spec);
      const expected = commandLineDmc(file, spec.entry, spec.inputGain);
      assert.equal(expected.status, 0, expected.stderr);

      await session.chooseFile(file);
      await session.setControl('input-gain', spec.inputGain);
      await session.setControl('tick-rate', spec.entry);
      // The output gain has no part in the bits.
      await session.setControl('output-gain', 0.25);
      const bytes = await downloadDmc();
      assert.equal(Buffer.compare(bytes, expected.bytes), 0, `${bytes.length} bytes against ${expected.bytes.length}`);
      assert.equal((bytes.length - 1) % 16, 0);

      const shown = await session.page.$eval('#dmc-registers', (element) => ({ text: element.textContent, hidden: element.hidden }));
      assert.equal(shown.hidden, false);
      assert.deepEqual(registerLines(shown.text), registerLines(expected.stderr));
      assert.match(shown.text, new RegExp(`^${path.parse(spec.file).name}-vexobit\\.dmc: ${bytes.length} bytes`));
    });
  }

  it('turns down a sound too long for one sample, naming the rates the command line names', async () => {
    const spec = { file: 'long.wav', channels: 1, sampleRate: 44100, seconds: 2.5 };
    const file = writeTestFile(dir, spec);
    const expected = commandLineDmc(file, 31, '1');
    assert.equal(expected.status, 2, expected.stderr);
    const fits = expected.stderr.match(/it fits at [^.]*\d\.\d\d[^.]*/)?.[0];
    assert.ok(fits, expected.stderr);

    await session.chooseFile(file);
    await session.setControl('input-gain', 1);
    await session.setControl('tick-rate', 31);
    await session.page.click('#download-dmc');
    await session.idle();
    const message = await session.message();
    assert.equal(message.kind, 'error');
    assert.match(message.text, /too long for one DPCM sample at NTSC \$F - 33143\.90: a sample holds 4081 bytes, 0\.985 s at this rate/);
    assert.ok(message.text.includes(fits), `${message.text}\nagainst\n${fits}`);
  });

  it('raised no uncaught error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
