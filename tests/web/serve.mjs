// SPDX-License-Identifier: MIT
// A static server of a folder's files for the page's tests and measurements.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files in `dir` on a port of its own; a folder is its index.html.
export async function serve(dir) {
  const server = http.createServer((req, res) => {
    const at = new URL(req.url, 'http://x').pathname;
    let file = path.join(dir, path.normalize(decodeURIComponent(at)));
    if (at.endsWith('/')) file = path.join(file, 'index.html');
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}
