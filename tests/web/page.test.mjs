// SPDX-License-Identifier: MIT
// The web page in Chromium: the banner, the keys, the picture read back from the canvas,
// the page's record of its palette steps, and the way back to the text console; the page
// with the program inside, from disk and served; what a page without its program says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import zlib from 'node:zlib';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const root = process.env.QUOREN_WEB_DIR || fileURLToPath(new URL('../../build/web', import.meta.url));
const banner = 'quoren, by the quoren developers\nProgram  ==>  QUOREN\nPress any key to continue...\n';
const stepDots = 2 * 800 * 449;  // two retraces of the 25.175 MHz dot clock

let server, browser, url;

before(async () => {
  ({ server, url } = await serve(root));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The page drawing with `renderer` ('webgl', '2d', or '' for its own choice, `expected`), in
// a viewport of that size; served, or from `address`.
async function open(renderer = 'webgl', viewport = { width: 1024, height: 768 }, expected = renderer, address = url) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(`${address}?renderer=${renderer}`);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('continue...'));
  assert.equal(await page.evaluate(() => document.body.dataset.renderer), expected);
  return { page, errors };
}

// How many picture pixels differ on the page as shown (a screenshot, sampled at the centre of
// each of the canvas's pixels, where the Fullscreen button does not cover it) from the picture after `steps` palette steps, worked out here
// in closed form; for a list of step counts, a list of answers.
async function wrongPixels(page, steps) {
  const shot = (await page.screenshot()).toString('base64');
  return page.evaluate(async ([ks, png]) => {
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
    const dac = (i, k) => ramp(i === 0 ? 0 : 1 + ((i - 1 + k) % 511)).map((v) => Math.round(v * 255 / 63));
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const ctx = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const shown = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const box = document.getElementById('screen').getBoundingClientRect();
    const button = document.getElementById('full').getBoundingClientRect();
    const covered = (X, Y) => X >= button.left - 1 && X <= button.right && Y >= button.top - 1 && Y <= button.bottom;
    const count = (k) => {
      const colours = [...Array(256).keys()].map((i) => dac(i, k));
      let wrong = 0;
      for (let y = 0; y < 200; y++)
        for (let x = 0; x < 320; x++) {
          const c = colours[Math.trunc(128 + 52 * (Math.cos(3.1416 * x / 320) + Math.cos(3.1416 * y / 200)))];
          const X = Math.floor(box.x + (x + 0.5) * box.width / 320), Y = Math.floor(box.y + (y + 0.5) * box.height / 200);
          const at = 4 * (Y * bitmap.width + X);
          if (!covered(X, Y) && (shown[at] !== c[0] || shown[at + 1] !== c[1] || shown[at + 2] !== c[2])) wrong++;
        }
      return wrong;
    };
    return Array.isArray(ks) ? ks.map(count) : count(ks);
  }, [steps, shot]);
}

async function stillPicture(page) {
  await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
  for (let i = 0; i < 20 && (await wrongPixels(page, 0)) !== 0; i++) await page.waitForTimeout(50);
}

for (const renderer of ['webgl', '2d']) {
test(`${renderer}: banner, still picture, paced palette steps, a step shown exactly, and the console back`, async () => {
  const { page, errors } = await open(renderer);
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
  // The machine's pacing, checked where the browser has time to spare: WebGL drawn in
  // software here can delay a step past its retrace.
  if (renderer === '2d') {
    for (let i = 1; i < steps.length; i++) assert.equal(steps[i].dots - steps[i - 1].dots, stepDots);
    const wall = (steps.at(-1).ms - steps[0].ms) / (steps.length - 1);
    assert.ok(Math.abs(wall - 28.54) < 28.54 * 0.2, `steps ${wall.toFixed(2)} ms apart`);
  }
  // Some screenshot during the rotation shows one of its steps exactly.
  let exact = false;
  for (let i = 0; i < 5 && !exact; i++) exact = (await wrongPixels(page, [...Array(511).keys()])).includes(0);
  assert.ok(exact, 'no screenshot shows a step of the rotation exactly');

  await page.keyboard.press('c');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.equal(await page.evaluate(() => document.body.dataset.mode), 'text');
  assert.equal(await page.evaluate(() => document.getElementById('console').textContent), banner);
  assert.deepEqual(errors, []);
  await page.close();
});

test(`${renderer}: an extended key at the banner is two keys`, async () => {
  const { page, errors } = await open(renderer);
  await page.keyboard.press('ArrowUp');
  await stillPicture(page);
  await page.waitForFunction(() => quoren.steps.length > 5);
  await page.keyboard.press('F5');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.deepEqual(errors, []);
  await page.close();
});

test(`${renderer}: a tap is a key, and Ctrl+C ends the demo at once`, async () => {
  const { page, errors } = await open(renderer);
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
}

// On a portrait phone the picture has black bars above and below: a tap there is a key too,
// but not one on the Fullscreen button. The record of palette steps keeps only the latest.
// Left to choose, the page takes the 2D canvas over WebGL drawn in software, as here.
test('taps on the bars are keys, the button is not; the step record is bounded', async () => {
  const { page, errors } = await open('', { width: 400, height: 800 }, '2d');
  const box = await page.evaluate(() => document.getElementById('console').getBoundingClientRect().toJSON());
  assert.ok(box.y > 200, `no bar above the picture: ${JSON.stringify(box)}`);
  await page.click('#full');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => document.body.dataset.mode), 'text', 'the button was a key');
  if (await page.evaluate(() => !!document.fullscreenElement)) await page.evaluate(() => document.exitFullscreen());
  await page.mouse.click(200, 50);
  await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
  await page.evaluate(() => { quoren.kept = 16; });
  await page.mouse.click(200, 780);
  await page.waitForFunction(() => quoren.steps.at(-1)?.dots > 0 && quoren.steps.length >= 8);
  await page.waitForTimeout(1000);
  const steps = await page.evaluate(() => quoren.steps);
  assert.ok(steps.length <= 16, `${steps.length} steps kept`);
  for (let i = 1; i < steps.length; i++) assert.equal(steps[i].dots - steps[i - 1].dots, stepDots);
  await page.keyboard.press('Control+c');
  await page.waitForFunction(() => document.body.dataset.done === 'yes');
  assert.deepEqual(errors, []);
  await page.close();
});

// ?rate=display runs the retrace on the display's frames: headless Chromium's 60 a second
// give a 60 Hz retrace, so every palette step comes exactly two frames after the one before.
// At the VGA's own rate (the default) the steps, 28.54 ms apart, land one or two frames apart.
test('?rate=display: every palette step two display frames after the last', async () => {
  const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  for (const [query, even] of [['?renderer=2d&rate=display', true], ['?renderer=2d', false]]) {
    await page.goto(`${url}${query}`);
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('continue...'));
    await page.keyboard.press('a');
    await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
    if (!even) {
      // The page counts the display's frames only for ?rate=display: here the test counts them.
      await page.evaluate(() => quoren.countFrames());
    }
    await page.keyboard.press('b');
    await page.waitForFunction(() => quoren.steps.length > 70, null, { timeout: 10000 });
    const steps = await page.evaluate(() => quoren.steps.slice(1));
    const gaps = steps.slice(1).map((s, i) => s.frame - steps[i].frame);
    for (let i = 1; i < steps.length; i++) assert.equal(steps[i].dots - steps[i - 1].dots, stepDots);
    if (even) {
      assert.equal(await page.evaluate(() => quoren.refresh()), 60);
      assert.deepEqual([...new Set(gaps)], [2], `steps ${gaps.join(' ')} frames apart`);
    } else {
      assert.ok(gaps.includes(1), `steps ${gaps.join(' ')} frames apart at the VGA's rate`);
    }
    await page.keyboard.press('c');
    await page.waitForFunction(() => document.body.dataset.done === 'yes');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page\'s files come to at most 40 KB compressed', () => {
  const sizes = ['index.html', 'quoren.js', 'quoren.wasm'].map(
    (f) => zlib.gzipSync(fs.readFileSync(path.join(root, f)), { level: 9 }).length);
  const total = sizes.reduce((a, b) => a + b);
  assert.ok(total <= 40000, `${total} bytes gzipped (${sizes.join(' + ')})`);
});

// The page with the program inside works alone in a folder: opened from disk (a double-click;
// the folder's name has a space) and from a static host. It asks for nothing but itself.
test('quoren.html alone, from disk and from a server: banner, picture, paced steps, the console back', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quoren page '));
  fs.copyFileSync(path.join(root, 'quoren.html'), path.join(dir, 'quoren.html'));
  const host = await serve(dir);
  try {
    for (const address of [pathToFileURL(path.join(dir, 'quoren.html')).href, `${host.url}quoren.html`]) {
      const { page, errors } = await open('2d', undefined, '2d', address);
      const asked = [];
      page.on('request', (r) => asked.push(r.url()));
      assert.equal(await page.evaluate(() => document.getElementById('console').textContent), banner, address);
      await page.keyboard.press('a');
      await stillPicture(page);
      assert.equal(await wrongPixels(page, 0), 0, address);
      await page.keyboard.press('b');
      await page.waitForFunction(() => quoren.steps.length > 20);
      const steps = await page.evaluate(() => quoren.steps);
      for (let i = 1; i < steps.length; i++) assert.equal(steps[i].dots - steps[i - 1].dots, stepDots, address);
      await page.keyboard.press('c');
      await page.waitForFunction(() => document.body.dataset.done === 'yes');
      assert.equal(await page.evaluate(() => document.getElementById('console').textContent), banner, address);
      assert.deepEqual(errors, [], address);
      assert.deepEqual(asked.filter((a) => !a.startsWith('data:')), [], address);
      await page.close();
    }
  } finally {
    host.server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Where the page cannot get its program it says on the page what is missing and where.
test('a page without its program says what is missing', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quoren-'));
  const folder = (name, files) => {
    fs.mkdirSync(path.join(dir, name));
    for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name, file), bytes);
  };
  const read = (f) => fs.readFileSync(path.join(root, f));
  folder('no-wasm', { 'index.html': read('index.html'), 'quoren.js': read('quoren.js') });
  folder('no-js', { 'index.html': read('index.html'), 'quoren.wasm': read('quoren.wasm') });
  folder('cut-wasm', { 'index.html': read('index.html'), 'quoren.js': read('quoren.js'), 'quoren.wasm': read('quoren.wasm').subarray(0, 1000) });
  const host = await serve(dir);
  const disk = pathToFileURL(path.join(root, 'index.html')).href;
  const cases = [
    { what: 'the served page opened from disk', address: disk,
      says: 'The demo cannot start: a page opened from disk may not load quoren.wasm. Open quoren.html, the page with the program inside, or serve this folder over HTTP.' },
    { what: 'a folder without quoren.wasm', address: `${host.url}no-wasm/`,
      says: `The demo cannot start: quoren.wasm is missing: it belongs beside this page, at ${host.url}no-wasm/quoren.wasm.` },
    { what: 'a folder without quoren.js', address: `${host.url}no-js/`,
      says: `The demo cannot start: quoren.js did not load from ${host.url}no-js/quoren.js; it belongs beside this page.` },
    { what: 'a quoren.wasm cut short', address: `${host.url}cut-wasm/`,
      says: 'The demo cannot start: CompileError: WebAssembly.instantiate(): ' },
  ];
  try {
    for (const c of cases) {
      const page = await browser.newPage();
      const thrown = [];
      page.on('pageerror', (e) => thrown.push(String(e)));
      await page.goto(c.address);
      await page.waitForFunction(() => document.body.dataset.failed === 'yes');
      const shown = await page.evaluate(() => {
        const text = document.getElementById('console');
        return {
          text: text.textContent,
          visible: !text.hidden && text.getBoundingClientRect().height > 0,
          whole: text.scrollWidth <= text.clientWidth && text.scrollHeight <= text.clientHeight,
        };
      });
      assert.ok(shown.text.startsWith(c.says), `${c.what}: ${JSON.stringify(shown.text)}`);
      assert.ok(shown.visible, c.what);
      assert.ok(shown.whole, `${c.what}: the message does not fit the console`);
      assert.deepEqual(thrown, [], c.what);
      await page.close();
    }
  } finally {
    host.server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
