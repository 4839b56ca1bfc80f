// What the checking scripts (and bench/viewer_index.js) share: Chromium started the same way every time,
// and a small server for an album folder, so that an album is also checked as a web site.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

// Headless, sandbox and GPU off, and nothing of the browser's own on the network.
const args = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
              '--disable-sync', '--no-first-run'];
const executablePath = process.env.PICTORA_CHROMIUM || '/usr/bin/chromium';

function launch() {
  return chromium.launch({ executablePath, headless: true, args });
}

function launchPersistent(profile) {
  return chromium.launchPersistentContext(profile, { executablePath, headless: true, args });
}

// Serves the files below root; no charset in the header, so that a page's own declaration decides.
function serve(root) {
  const types = { '.htm': 'text/html', '.html': 'text/html', '.js': 'text/javascript', '.jpg': 'image/jpeg',
                  '.jpeg': 'image/jpeg', '.bmp': 'image/bmp', '.png': 'image/png', '.webp': 'image/webp',
                  '.mp4': 'video/mp4', '.m4v': 'video/mp4' };
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file).toLowerCase()] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The folder's address on the disk.
function fileBase(root) {
  return 'file://' + root.split('/').map(encodeURIComponent).join('/') + '/';
}

// Adds up a page's layout shifts from its first paint on (the page's cumulative layout shift).
function watchLayoutShifts(page) {
  return page.addInitScript(() => {
    window.__shift = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__shift += e.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });
}

function layoutShift(page) {
  return page.evaluate(() => window.__shift);
}

module.exports = { launch, launchPersistent, serve, fileBase, watchLayoutShifts, layoutShift };
