// SPDX-License-Identifier: MIT
// Where the page's time goes while it cycles: the CPU of each of Chromium's processes and,
// from Chromium's own trace, each thread's busy time and its costliest events.
//   node profile.mjs [--cpu] [SECONDS [RENDERER [FOLDER [TRACE.json]]]]   (10 s, 2d, build/web by default)
// --cpu: the processes' CPU alone, with no trace taken (tracing costs CPU of its own).
// QUOREN_PAGE_QUERY adds to the page's query (rate=display: the retrace on the display's frames).
import { launch } from './chromium.mjs';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

const cpuOnly = process.argv[2] === '--cpu';
const [secondsArg, rendererArg, dirArg, keep] = process.argv.slice(cpuOnly ? 3 : 2);
const seconds = Number(secondsArg || 10);
const renderer = rendererArg || '2d';
const dir = dirArg || fileURLToPath(new URL('../../build/web', import.meta.url));
if (!(seconds > 0) || !['2d', 'webgl'].includes(renderer)) {
  console.error('usage: node profile.mjs [SECONDS [2d|webgl [FOLDER [TRACE.json]]]]');
  process.exit(2);
}

// The process and its descendants, each with its Chromium type and its CPU so far (ticks).
function tree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const out = new Map();
  const visit = (pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // Chromium rewrites its processes' command lines as one string.
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = args.match(/--type=(\S+)/)?.[1] || 'browser';
      const sub = args.match(/--utility-sub-type=(\S+)/)?.[1] || '';
      out.set(pid, { type: sub ? `${type} ${sub}` : type, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      return;
    }
    for (const c of children.get(pid) || []) visit(c);
  };
  visit(root);
  return out;
}

const host = await serve(dir);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  const more = process.env.QUOREN_PAGE_QUERY ? `&${process.env.QUOREN_PAGE_QUERY}` : '';
  await page.goto(`${host.url}?renderer=${renderer}${more}`);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('continue...'));
  await page.keyboard.press('a');
  await page.waitForFunction(() => document.body.dataset.mode === 'graphics');
  await page.keyboard.press('b');
  await page.waitForTimeout(1000);
  // Chromium runs as this process's child.
  const pid = process.pid;
  const before = tree(pid);
  const steps0 = await page.evaluate(() => quoren.steps.length);
  if (!cpuOnly) await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'viz', 'gpu', 'v8',
                 'toplevel', 'renderer.scheduler', 'benchmark'],
  });
  const started = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const trace = cpuOnly ? { traceEvents: [] } : JSON.parse((await browser.stopTracing()).toString());
  const wall = (Date.now() - started) / 1000;
  const after = tree(pid);
  const steps = await page.evaluate(() => quoren.steps.length) - steps0;
  if (keep && !cpuOnly) fs.writeFileSync(keep, JSON.stringify(trace));

  const hz = 100;
  const byType = new Map();
  for (const [p, a] of after) {
    if (p === pid) continue;
    const b = before.get(p);
    const used = (a.ticks - (b ? b.ticks : 0)) / hz / wall * 100;
    byType.set(a.type, (byType.get(a.type) || 0) + used);
  }
  console.log(`${renderer}, ${seconds} s, ${steps} steps shown; CPU of a core${cpuOnly ? '' : ' (with tracing on)'}:`);
  for (const [type, used] of [...byType].sort((x, y) => y[1] - x[1]))
    console.log(`  ${type.padEnd(28)} ${used.toFixed(1)}%`);

  if (!cpuOnly) {
    // Each thread's events: inclusive time by name, and busy time (the outermost events).
    const events = trace.traceEvents || trace;
    const names = new Map(), procs = new Map();
    for (const e of events) {
      if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
      if (e.ph === 'M' && e.name === 'process_name') procs.set(e.pid, e.args.name);
    }
    const threads = new Map();
    const open = new Map();
    const add = (key, name, start, dur) => {
      if (!threads.has(key)) threads.set(key, { spans: [], byName: new Map() });
      const t = threads.get(key);
      t.spans.push([start, start + dur]);
      t.byName.set(name, (t.byName.get(name) || 0) + dur);
    };
    for (const e of events) {
      const key = `${e.pid}:${e.tid}`;
      if (e.ph === 'X' && e.dur !== undefined) add(key, e.name, e.ts, e.dur);
      else if (e.ph === 'B') {
        if (!open.has(key)) open.set(key, []);
        open.get(key).push(e);
      } else if (e.ph === 'E') {
        const b = open.get(key)?.pop();
        if (b) add(key, b.name, b.ts, e.ts - b.ts);
      }
    }
    const rows = [];
    for (const [key, t] of threads) {
      t.spans.sort((x, y) => x[0] - y[0]);
      let busy = 0, end = -Infinity;
      for (const [s, e] of t.spans) {
        if (e <= end) continue;
        busy += e - Math.max(s, end);
        end = e;
      }
      const pid = Number(key.split(':')[0]);
      rows.push({ where: `${procs.get(pid) || pid} / ${names.get(key) || key}`, busy, byName: t.byName });
    }
    rows.sort((x, y) => y.busy - x.busy);
    const span = seconds * 1e6;
    console.log('busiest threads (traced time, % of the run), and their costliest events (inclusive ms a step):');
    for (const r of rows.slice(0, 6)) {
      console.log(`  ${r.where}: ${(r.busy / span * 100).toFixed(2)}%`);
      for (const [n, d] of [...r.byName].sort((x, y) => y[1] - x[1]).slice(0, 7))
        console.log(`      ${n.padEnd(40)} ${(d / 1000 / Math.max(steps, 1)).toFixed(3)}`);
    }
  }
} finally {
  await browser.close();
  host.server.close();
}
