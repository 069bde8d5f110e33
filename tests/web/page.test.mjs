// The web page in Chromium: the banner, the keys, the picture read back from the canvas,
// the page's record of its palette steps, and the way back to the text console.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = process.env.QUOREN_WEB_DIR || fileURLToPath(new URL('../../build/web', import.meta.url));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const banner = 'quoren, by the quoren developers\nProgram  ==>  QUOREN\nPress any key to continue...\n';
const stepDots = 2 * 800 * 449;  // two retraces of the 25.175 MHz dot clock

let server, browser, url;

before(async () => {
  server = http.createServer((req, res) => {
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      const index = path.join(root, 'index.html');
      if (req.url === '/' && fs.existsSync(index)) return res.end(fs.readFileSync(index));
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function open() {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('continue...'));
  return { page, errors };
}

// How many canvas pixels differ from the picture after `steps` palette steps, worked out
// here in closed form.
function wrongPixels(page, steps) {
  return page.evaluate((k) => {
    const ramp = (n) => {
      const s = n % 64, h = (s + 1) >> 1;
      switch (n >> 6) {
        case 0: return [s, s, s];
        case 1: return [63, 63, 63 - s];
        case 2: return [63 - s, 63 - s, h];
        case 3: return [0, s, 32 - h];
        case 4: return [h, 63 - s, 0];
        case 5: return [Math.min(63, 32 + h), 0, h];
        case 6: return [63 - s, h, Math.min(63, 32 + h)];
        default: return [0, 32 - h, 63 - s];
      }
    };
    const dac = (i) => ramp(i === 0 ? 0 : 1 + ((i - 1 + k) % 511)).map((v) => Math.round(v * 255 / 63));
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let wrong = 0;
    for (let y = 0; y < 200; y++)
      for (let x = 0; x < 320; x++) {
        const c = dac(Math.trunc(128 + 52 * (Math.cos(3.1416 * x / 320) + Math.cos(3.1416 * y / 200))));
        const at = 4 * (y * 320 + x);
        if (data[at] !== c[0] || data[at + 1] !== c[1] || data[at + 2] !== c[2] || data[at + 3] !== 255) wrong++;
      }
    return wrong;
  }, steps);
}

async function stillPicture(page) {
  await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
  for (let i = 0; i < 50 && (await wrongPixels(page, 0)) !== 0; i++) await page.waitForTimeout(20);
}

test('banner, still picture, paced palette steps, and the console back', async () => {
  const { page, errors } = await open();
  assert.equal(await page.evaluate(() => document.getElementById('console').textContent), banner);
  await page.keyboard.press('a');
  await stillPicture(page);
  assert.equal(await wrongPixels(page, 0), 0);
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { w: r.width, h: r.height, x: r.x, y: r.y };
  });
  assert.deepEqual(box, { w: 1024, h: 768, x: 0, y: 0 });

  await page.keyboard.press('b');
  await page.waitForTimeout(2000);
  const steps = await page.evaluate(() => quoren.steps);
  assert.ok(steps.length > 40, `only ${steps.length} steps in 2 s`);
  for (let i = 1; i < steps.length; i++) assert.equal(steps[i].dots - steps[i - 1].dots, stepDots);
  const wall = (steps.at(-1).ms - steps[0].ms) / (steps.length - 1);
  assert.ok(Math.abs(wall - 28.54) < 28.54 * 0.2, `steps ${wall.toFixed(2)} ms apart`);

  await page.keyboard.press('c');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.equal(await page.evaluate(() => document.body.dataset.mode), 'text');
  assert.equal(await page.evaluate(() => document.getElementById('console').textContent), banner);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an extended key at the banner is two keys', async () => {
  const { page, errors } = await open();
  await page.keyboard.press('ArrowUp');
  await stillPicture(page);
  await page.waitForFunction(() => quoren.steps.length > 5);
  await page.keyboard.press('F5');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a tap is a key, and Ctrl+C ends the demo at once', async () => {
  const { page, errors } = await open();
  await page.mouse.click(500, 400);
  await stillPicture(page);
  assert.equal(await wrongPixels(page, 0), 0);
  await page.mouse.click(500, 400);
  await page.waitForFunction(() => quoren.steps.length > 5);
  await page.keyboard.press('Control+c');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.equal(await page.evaluate(() => document.body.dataset.mode), 'text');
  assert.deepEqual(errors, []);
  await page.close();
});
