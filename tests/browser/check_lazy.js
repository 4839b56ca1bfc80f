// Opens an index page of many pictures (an album with the viewer) in Chromium on a 1280 x 800 screen:
// fewer than 100 thumbnails may be fetched before it is scrolled, every thumbnail carries its size and
// alt text, the page must not move as thumbnails arrive while it is scrolled to its end, and then every
// thumbnail is there. From a disk and from a server; no request may leave the album.
// Usage: node check_lazy.js MANIFEST.json   (root, page, pictures)
'use strict';

const fs = require('fs');
const { launch, serve, fileBase, watchLayoutShifts, layoutShift } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const root = manifest.root;

const isThumbnail = (u) => /\/(small\/)?s_[^/]*\.jpg$/.test(decodeURIComponent(new URL(u).pathname));

async function checkPage(browser, base, label) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const requests = [];
  context.on('request', (r) => requests.push(r.url()));
  const page = await context.newPage();
  await watchLayoutShifts(page);
  await page.goto(base + encodeURIComponent(manifest.page));
  await page.waitForLoadState('load');
  await page.waitForTimeout(1000); // whatever the browser fetches on its own meanwhile counts too
  const before = requests.filter(isThumbnail).length;
  check(before > 0 && before < 100, `${label}: ${before} thumbnails fetched before scrolling`);
  const imgs = await page.evaluate(() => Array.from(document.querySelectorAll('table img')).map((i) => ({
    sized: i.getAttribute('width') !== null && i.getAttribute('height') !== null,
    alt: i.getAttribute('alt') || '',
  })));
  check(imgs.length === manifest.pictures && imgs.every((i) => i.sized && i.alt),
        `${label}: all ${imgs.length} thumbnails carry their size and alt text`);
  // Down the page and across it: the table may be wider than the screen.
  await page.evaluate(async () => {
    const root = document.documentElement;
    for (let y = 0; y < root.scrollHeight; y += innerHeight / 2)
      for (let x = 0; x < root.scrollWidth; x += innerWidth / 2) {
        scrollTo(x, y);
        await new Promise((r) => setTimeout(r, 10));
      }
  });
  // A busy machine may scroll past a thumbnail before the browser saw it near the screen: such a
  // one is brought into view again, as a visitor scrolling back would, within a bound.
  const loaded = await page.evaluate(async () => {
    const end = Date.now() + 60000;
    const shown = (i) => i.complete && i.naturalWidth > 0;
    const imgs = Array.from(document.querySelectorAll('table img'));
    for (;;) {
      const missing = imgs.find((i) => !shown(i));
      if (!missing || Date.now() > end) break;
      missing.scrollIntoView({ block: 'center', inline: 'center' });
      for (const stop = Date.now() + 2000; !shown(missing) && Date.now() < stop;)
        await new Promise((r) => setTimeout(r, 20));
    }
    return imgs.filter(shown).length;
  });
  check(loaded === manifest.pictures, `${label}: scrolled to the end, ${loaded} thumbnails shown`);
  const shift = await layoutShift(page);
  check(shift === 0, `${label}: cumulative layout shift ${shift}`);
  const outside = requests.filter((u) => !u.startsWith(base) && !u.startsWith('data:'));
  check(outside.length === 0, `${label}: no request leaves the album${outside.length ? ': ' + outside[0] : ''}`);
  await context.close();
}

(async () => {
  const browser = await launch();
  const server = await serve(root);
  try {
    await checkPage(browser, fileBase(root), 'file');
    await checkPage(browser, `http://127.0.0.1:${server.address().port}/`, 'http');
  } catch (e) {
    check(false, `unexpected error: ${e.stack || e}`);
  } finally {
    server.close();
    await browser.close();
  }
  finish();
})();
