// The page at a laptop's and a phone's size, with the README's screenshot
// taken along the way, and the core's speed in the browser (logged, not
// judged: a test passes on a slow machine as on a fast one).
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { PageSession, artifactsDir } from './harness.mjs';

const viewports = [
  { name: 'laptop', width: 1280, height: 800, file: 'web-page.png' },
  { name: 'phone', width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2, file: 'web-page-phone.png' },
];

describe('layout', () => {
  for (const viewport of viewports) {
    it(`fits ${viewport.width}×${viewport.height} (${viewport.name}) with every control on screen`, async () => {
      const session = await PageSession.open(viewport);
      try {
        const { page } = session;
        await session.setControl('tick-rate', 9);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${overflow} px wider than the screen`);
        // Every control is shown at a usable size, inside the page's width.
        const boxes = await page.$$eval('button:not([hidden]), input[type=range], select, .file-button', (controls) =>
          controls.map((c) => {
            const box = c.getBoundingClientRect();
            return { id: c.id || c.className, left: box.left, right: box.right, width: box.width, height: box.height };
          }));
        const width = await page.evaluate(() => window.innerWidth);
        for (const box of boxes) {
          assert.ok(box.width >= 24 && box.height >= 16, `${box.id} is ${box.width}×${box.height}`);
          assert.ok(box.left >= 0 && box.right <= width, `${box.id} spans ${box.left}..${box.right}`);
        }
        await page.screenshot({ path: path.join(artifactsDir, viewport.file), fullPage: viewport.name === 'phone' });
        assert.deepEqual(session.errors, []);
        // Everything comes from the site itself: no CDN, no other server.
        const foreign = session.requests.filter((url) => !url.startsWith(session.server.url) && !/^(blob|data):/.test(url));
        assert.deepEqual(foreign, []);
        assert.ok(session.requests.some((url) => url.endsWith('/vexobit.wasm')));
        // The page brings its own icon, so no browser asks for a missing
        // /favicon.ico; nothing it asked for failed.
        const icon = await page.evaluate(async () => {
          const link = document.querySelector('link[rel~="icon"]');
          if (!link) return null;
          const image = new Image();
          image.src = link.href;
          await image.decode();
          return { data: link.href.startsWith('data:'), width: image.naturalWidth };
        });
        assert.ok(icon?.data && icon.width > 0, `icon: ${JSON.stringify(icon)}`);
        assert.deepEqual(session.failedResponses, []);
      } finally {
        await session.close();
      }
    });
  }
});

describe('speed', () => {
  let session;
  after(() => session?.close());

  // The figure is logged for the reader: how fast the core runs is the
  // benchmark's question, never a pass or a fail here.
  it('measures the core\'s speed in the browser and shows it', async () => {
    session = await PageSession.open();
    await session.page.click('#benchmark');
    await session.page.waitForFunction(() => document.querySelector('#speed').dataset.multiple, { timeout: 0 });
    await session.idle();
    const multiple = Number(await session.page.$eval('#speed', (o) => o.dataset.multiple));
    const shown = await session.page.$eval('#speed', (o) => o.value);
    console.log(`# speed in this browser: ${shown}`);
    assert.ok(Number.isFinite(multiple) && multiple > 0, `measured ${multiple}`);
    assert.equal(shown, `${Math.round(multiple)}× real time at 44.1 kHz, one channel`);
    assert.equal(await session.page.$eval('#benchmark', (b) => b.disabled), false);
  });
});
