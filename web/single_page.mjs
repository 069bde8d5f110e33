// SPDX-License-Identifier: MIT
// Writes the page with the program inside it: the runtime as an inline script and the
// program's bytes in base64, so the one file runs from disk (where the browser will not
// fetch a .wasm) and from any static host.
//   node single_page.mjs PAGE.html quoren.js quoren.wasm OUT.html
import fs from 'node:fs';
import path from 'node:path';

const [page, runtime, program, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node single_page.mjs PAGE.html quoren.js quoren.wasm OUT.html');
  process.exit(2);
}
const html = fs.readFileSync(page, 'utf8');
const js = fs.readFileSync(runtime, 'utf8');
const wasm = fs.readFileSync(program).toString('base64');
const tag = /<script src="quoren\.js"[^>]*><\/script>/g;
const found = html.match(tag);
if (found?.length !== 1) {
  console.error(`${page}: expected one <script src="quoren.js"> tag, found ${found?.length ?? 0}`);
  process.exit(1);
}
// Inside a script element these would end it early or change how it is read.
if (/<\/script|<!--/i.test(js)) {
  console.error(`${runtime}: contains "</script" or "<!--" and cannot be inlined`);
  process.exit(1);
}
const inline = `<script>Module.wasmBinary = Uint8Array.from(atob('${wasm}'), (c) => c.charCodeAt(0));</script>\n` +
  `<script>${js}</script>`;
const text = html.replace(tag, () => inline);
const temp = path.join(path.dirname(out), `.${path.basename(out)}.${process.pid}`);
try {
  fs.writeFileSync(temp, text);
  fs.renameSync(temp, out);
} catch (e) {
  fs.rmSync(temp, { force: true });
  console.error(`cannot write ${out}: ${e.message}`);
  process.exit(1);
}
