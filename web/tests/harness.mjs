// What every web test needs: the built site served on a local port, Debian's
// chromium driven headless through puppeteer-core, the native reference
// program, and WAV files in and out.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the web tests through ctest (cmake --workflow --preset web)`);
  return value;
}

export const siteDir = required('VEXOBIT_SITE');
export const referenceProgram = required('VEXOBIT_REFERENCE');
export const chromium = required('VEXOBIT_CHROMIUM');
export const artifactsDir = required('VEXOBIT_ARTIFACTS');
fs.mkdirSync(artifactsDir, { recursive: true });

const mimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// A static file server for the site, as any web server would serve it.
export async function serveSite() {
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(siteDir, urlPath.endsWith('/') ? `${urlPath}index.html` : urlPath);
    if (!file.startsWith(siteDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': mimeTypes[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// Scratch folders (browser profiles, downloads, test files: an hour of
// audio among them), removed when the test process ends.
const scratch = [];
process.on('exit', () => {
  for (const dir of scratch) fs.rmSync(dir, { recursive: true, force: true });
});

export function temporaryDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `vexobit-web-${prefix}-`));
  scratch.push(dir);
  return dir;
}

// Headless chromium that talks to nothing but the local server.
export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: temporaryDir('profile'),
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    ],
  });
}

// Everything a test needs around one browser and one page of the site.
export class PageSession {
  static async open(viewport = { width: 1280, height: 800 }) {
    const session = new PageSession();
    session.server = await serveSite();
    session.browser = await launchBrowser();
    session.page = await session.browser.newPage();
    session.errors = [];
    session.page.on('pageerror', (error) => session.errors.push(error.message));
    session.requests = [];
    session.page.on('request', (request) => session.requests.push(request.url()));
    session.failedResponses = [];
    session.page.on('response', (response) => {
      if (response.status() >= 400) session.failedResponses.push(`${response.status()} ${response.url()}`);
    });
    await session.page.setViewport(viewport);
    await session.page.goto(session.server.url);
    await session.page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
    await session.idle();
    return session;
  }

  async close() {
    await this.browser?.close();
    await this.server?.close();
  }

  // Waits until nothing is decoding, rendering or measuring.
  async idle(timeout = 60_000) {
    await this.page.waitForFunction(() => document.body.dataset.busy === 'false', { timeout, polling: 50 });
  }

  async message() {
    return this.page.$eval('#message', (element) => ({ text: element.textContent, kind: element.className }));
  }

  // Sets a range or select as a user would and lets the page react.
  async setControl(id, value) {
    await this.page.$eval(`#${id}`, (element, v) => {
      element.value = v;
      element.dispatchEvent(new Event('input', { bubbles: true }));
    }, String(value));
    await this.idle();
  }

  // Drops a file on the page as a user drags one in from elsewhere.
  async dropFile(file) {
    const loads = await this.page.evaluate(() => Number(document.body.dataset.loads ?? 0));
    await this.page.evaluate((bytes, name) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        document.querySelector('main').dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, Array.from(fs.readFileSync(file)), path.basename(file));
    await this.page.waitForFunction((n) => Number(document.body.dataset.loads ?? 0) > n, { timeout: 60_000, polling: 50 }, loads);
    await this.idle();
  }

  // Chooses a file in the page's file input; answers once the page has
  // taken it in or turned it down.
  async chooseFile(file, timeout = 300_000) {
    const loads = await this.page.evaluate(() => Number(document.body.dataset.loads ?? 0));
    const input = await this.page.$('#file');
    await input.uploadFile(file);
    await this.page.waitForFunction((n) => Number(document.body.dataset.loads ?? 0) > n, { timeout, polling: 50 }, loads);
    await this.idle(timeout);
  }

  // The samples the page's own decoding makes of a file, interleaved.
  async decodeInPage(file) {
    const bytes = Array.from(fs.readFileSync(file));
    const result = await this.page.evaluate(async (bytes, name) => {
      const { decodeAudioFile } = await import('./js/audio_input.js');
      const sound = await decodeAudioFile(new File([new Uint8Array(bytes)], name));
      const count = sound.channels.length;
      const out = new Float32Array(sound.length * count);
      sound.channels.forEach((samples, c) => samples.forEach((v, i) => (out[i * count + c] = v)));
      return { sampleRate: sound.sampleRate, channels: count, bytes: Array.from(new Uint8Array(out.buffer)) };
    }, bytes, path.basename(file));
    return { ...result, samples: floatsOf(Buffer.from(result.bytes)) };
  }

  // Clicks Download WAV and answers the saved file's bytes.
  async downloadWav(timeout = 300_000) {
    const dir = temporaryDir('download');
    const cdp = await this.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
    const done = new Promise((resolve, reject) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve(path.join(dir, event.guid));
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await this.page.click('#download');
    const file = await withTimeout(done, timeout, 'no download arrived');
    await this.idle();
    await cdp.detach();
    return fs.readFileSync(file);
  }
}

function withTimeout(promise, milliseconds, what) {
  let timer;
  const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(what)), milliseconds)));
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The native program: see web/reference/reference_render.cpp. changes:
// [{ frame, index, value }], each applied from the block starting at frame.
export function nativeRender(interleaved, channelCount, sampleRate, blockFrames, { inputGain, rateSetting, outputGain }, changes = []) {
  const dir = temporaryDir('native');
  const input = path.join(dir, 'in.f32');
  const output = path.join(dir, 'out.f32');
  fs.writeFileSync(input, bytesOf(interleaved));
  const changeArgs = changes.map(({ frame, index, value }) => `${frame}:${index}=${value}`);
  execFileSync(referenceProgram, [...['render', input, output, channelCount, sampleRate, blockFrames, inputGain, rateSetting, outputGain].map(String), ...changeArgs]);
  return floatsOf(fs.readFileSync(output));
}

export function nativeDemo() {
  const file = path.join(temporaryDir('native'), 'demo.f32');
  execFileSync(referenceProgram, ['demo', file]);
  return floatsOf(fs.readFileSync(file));
}

export function nativeDisplay(index, values) {
  const out = execFileSync(referenceProgram, ['display', String(index), ...values.map(String)], { encoding: 'utf8' });
  return out.split('\n').slice(0, values.length);
}

export function bytesOf(floats) {
  return Buffer.from(floats.buffer, floats.byteOffset, floats.byteLength);
}

export function floatsOf(buffer) {
  const copy = new Uint8Array(buffer).slice();
  return new Float32Array(copy.buffer);
}

// Null when a and b hold the same bits, else where and how they differ.
export function firstDifference(a, b) {
  if (a.length !== b.length) return `lengths differ: ${a.length} against ${b.length}`;
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  for (let i = 0; i < x.length; ++i) {
    if (x[i] !== y[i]) return `first difference at sample ${i}: ${a[i]} against ${b[i]}`;
  }
  return null;
}

// A WAV file of interleaved samples, as 32-bit float or 16-bit PCM.
export function makeWav(interleaved, channelCount, sampleRate, format = 'float32') {
  const float = format === 'float32';
  const sampleBytes = float ? 4 : 2;
  const data = Buffer.alloc(interleaved.length * sampleBytes);
  interleaved.forEach((v, i) => {
    if (float) data.writeFloatLE(v, i * 4);
    else data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(v * 32767))), i * 2);
  });
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(float ? 3 : 1, 20);
  header.writeUInt16LE(channelCount, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * channelCount * sampleBytes, 28);
  header.writeUInt16LE(channelCount * sampleBytes, 32);
  header.writeUInt16LE(sampleBytes * 8, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The format, channel count, rate and samples of a WAV file the page wrote.
export function readWav(buffer) {
  if (buffer.toString('latin1', 0, 4) !== 'RIFF' || buffer.toString('latin1', 8, 12) !== 'WAVE') throw new Error('not a WAV file');
  let format;
  for (let at = 12; at + 8 <= buffer.length; ) {
    const id = buffer.toString('latin1', at, at + 4);
    const size = buffer.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      format = {
        code: buffer.readUInt16LE(at + 8),
        channels: buffer.readUInt16LE(at + 10),
        sampleRate: buffer.readUInt32LE(at + 12),
        bits: buffer.readUInt16LE(at + 22),
      };
    } else if (id === 'data') {
      const data = buffer.subarray(at + 8, at + 8 + size);
      const samples = format.code === 3 ? floatsOf(data) : new Int16Array(new Uint8Array(data).slice().buffer);
      return { ...format, samples };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

// Samples for test files: tones, a noise burst, silence and full-scale
// steps, different in every channel; a fixed seed.
export function testSignal(frames, channelCount, sampleRate) {
  const out = new Float32Array(frames * channelCount);
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32) * 2 - 1;
  for (let i = 0; i < frames; ++i) {
    const t = i / sampleRate;
    for (let c = 0; c < channelCount; ++c) {
      const part = Math.floor((4 * i) / frames);
      let v;
      if (part === 0) v = 0.7 * Math.sin(2 * Math.PI * (220 + 110 * c) * t);
      else if (part === 1) v = 0.5 * noise();
      else if (part === 2) v = 0;
      else v = Math.floor(t * 50) % 2 ? 1.5 : -1;
      out[i * channelCount + c] = v;
    }
  }
  return out;
}
