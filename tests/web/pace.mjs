// SPDX-License-Identifier: MIT
// Measures how evenly the page shows its palette steps: runs it in headless Chromium for a
// while and prints the intervals between steps, in the machine's time and the page's.
//   node pace.mjs [SECONDS [RENDERER [FOLDER]]]   (60 s, 2d, build/web by default)
import { launch } from './chromium.mjs';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

const seconds = Number(process.argv[2] || 60);
const renderer = process.argv[3] || '2d';
const dir = process.argv[4] || fileURLToPath(new URL('../../build/web', import.meta.url));
const stepDots = 2 * 800 * 449;  // two retraces of the 25.175 MHz dot clock
const stepMs = stepDots / 25175;
if (!(seconds > 0) || !['2d', 'webgl'].includes(renderer)) {
  console.error('usage: node pace.mjs [SECONDS [2d|webgl [FOLDER]]]');
  process.exit(2);
}

const host = await serve(dir);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  await page.goto(`${host.url}?renderer=${renderer}`);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('continue...'));
  await page.evaluate(() => { quoren.kept = Infinity; });
  await page.keyboard.press('a');
  await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
  await page.keyboard.press('b');
  await page.waitForTimeout(seconds * 1000);
  const steps = await page.evaluate(() => quoren.steps);
  const ms = [], off = [];
  for (let i = 1; i < steps.length; i++) {
    ms.push(steps[i].ms - steps[i - 1].ms);
    if (steps[i].dots - steps[i - 1].dots !== stepDots) off.push((steps[i].dots - steps[i - 1].dots) / (stepDots / 2));
  }
  const sorted = [...ms].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${steps.length} steps in ${seconds} s (${renderer}); on the page's clock: mean ` +
    `${(ms.reduce((a, b) => a + b, 0) / ms.length).toFixed(3)} ms, median ${at(0.5).toFixed(2)}, ` +
    `p99 ${at(0.99).toFixed(2)}, longest ${sorted.at(-1).toFixed(2)}; ` +
    `${ms.filter((m) => Math.abs(m - stepMs) > 5).length} more than 5 ms off ${stepMs.toFixed(2)} ms`);
  console.log(`in machine time: ${off.length} of ${ms.length} intervals not two frames` +
    (off.length ? ` (frames: ${off.slice(0, 20).map((f) => f.toFixed(3)).join(', ')}${off.length > 20 ? ', ...' : ''})` : ''));
} finally {
  await browser.close();
  host.server.close();
}
