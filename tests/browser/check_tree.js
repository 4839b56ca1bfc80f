// Opens the root page of a folder tree made into albums of albums in Chromium and walks it as a visitor:
// from page to page by the links the browser itself resolves, both from the disk and from a server.
// Every album and every thumbnail must be reached, every picture shown must load, and every
// breadcrumb must lead back to the root.
// Usage: node check_tree.js MANIFEST.json
// The manifest names the tree's folder ("root"), its first page ("first", relative), the first pages
// of every album ("albums") and every thumbnail file ("thumbnails"), all relative to the root.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { launchPersistent, serve, fileBase } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const root = manifest.root;

// The file below the root an address names, or null for one outside it.
function relative(url, base) {
  if (!url.startsWith(base)) return null;
  return decodeURIComponent(new URL(url).pathname).substring(decodeURIComponent(new URL(base).pathname).length);
}

async function walk(context, base, label) {
  const page = await context.newPage();
  const seenPages = new Set();
  const loadedImages = new Set();
  const queue = [base + manifest.first.split('/').map(encodeURIComponent).join('/')];
  let crumbsBackToRoot = 0;
  while (queue.length > 0) {
    const url = queue.shift();
    const file = relative(url, base);
    if (file === null || seenPages.has(file)) continue;
    seenPages.add(file);
    const response = await page.goto(url);
    check(response === null || response.ok(), `${label}: ${file} opens`);
    const found = await page.evaluate(async () => {
      const imgs = Array.from(document.images);
      await Promise.all(imgs.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
      const crumbs = Array.from(document.querySelectorAll('p a')).filter((a) => a.parentElement.textContent.includes('\u203a'));
      return {
        images: imgs.map((i) => ({ src: i.src, width: i.naturalWidth })),
        links: Array.from(document.querySelectorAll('a[href]')).map((a) => a.href),
        crumbs: crumbs.map((a) => a.href),
      };
    });
    for (const img of found.images) {
      const f = relative(img.src, base);
      if (img.width > 0 && f !== null) loadedImages.add(f);
      check(img.width > 0, `${label}: ${file} shows ${f}`);
    }
    if (found.crumbs.length > 0 && relative(found.crumbs[0], base) === manifest.first) crumbsBackToRoot += 1;
    for (const link of found.links) {
      const f = relative(link.split('#')[0], base);
      if (f !== null && /\.html?$/.test(f) && !seenPages.has(f)) queue.push(link.split('#')[0]);
    }
  }
  await page.close();
  for (const album of manifest.albums) check(seenPages.has(album), `${label}: album ${album} reached`);
  const missing = manifest.thumbnails.filter((t) => !loadedImages.has(t));
  check(missing.length === 0, `${label}: all ${manifest.thumbnails.length} thumbnails reached and loaded` +
        (missing.length ? ` (not: ${missing.join(', ')})` : ''));
  check(crumbsBackToRoot >= manifest.albums.length - 1,
        `${label}: every page below the root has a breadcrumb to the root (${crumbsBackToRoot})`);
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-tree-'));
  const context = await launchPersistent(profile);
  const server = await serve(root);
  try {
    await walk(context, fileBase(root), 'file');
    await walk(context, `http://127.0.0.1:${server.address().port}/`, 'http');
  } catch (e) {
    check(false, `unexpected error: ${e.stack || e}`);
  } finally {
    server.close();
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish();
})();
