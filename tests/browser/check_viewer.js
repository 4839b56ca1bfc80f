// Opens an album made with the viewer in Chromium and steps through it as a visitor does: arrow keys,
// Home and End, Esc and the up arrow, swipes on a touch screen, the back button; checks every index
// page for layout shifts and that no request leaves the album.
// Usage: node check_viewer.js MANIFEST.json
// The manifest names the album folder, its index pages in order and its pictures in album order (index
// page, cell, picture file, picture page or "" when the index page builds it, the file shown).
'use strict';

const fs = require('fs');
const { launch, serve, fileBase, watchLayoutShifts, layoutShift } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const root = manifest.root;
const pages = manifest.pages;
const pictures = manifest.pictures;

function fileOf(url) {
  const u = new URL(url);
  return decodeURIComponent(u.pathname.substring(u.pathname.lastIndexOf('/') + 1));
}
// Whether an address is that of the album's file rel ("pictora-web/a.jpg"), from a disk or a server.
function isFile(url, rel) {
  const p = decodeURIComponent(new URL(url).pathname);
  return p === '/' + rel || p === root + '/' + rel;
}
function hashOf(url) {
  try {
    return decodeURIComponent(new URL(url).hash.slice(1));
  } catch (e) {
    return new URL(url).hash.slice(1);
  }
}

// Where the viewer of a page stands (its picture in album order) once the page has loaded: -1 on a page
// without a picture, null while the page is being replaced.
async function position(page) {
  try {
    return await page.evaluate(() => {
      if (document.readyState !== 'complete') return null;
      const picture = document.getElementById('pictora-picture') || document.querySelector('script[data-at*=" "]');
      if (!picture) return -1;
      return window.pictoraViewer ? window.pictoraViewer.at : null;
    });
  } catch (e) {
    return null;
  }
}

function addressOk(url, want) {
  return want.page ? fileOf(url) === want.page : fileOf(url) === pages[want.index] && hashOf(url) === want.name;
}

// Waits (3 s at most) until the page shows picture i: its address, the viewer's position and the picture.
async function expectAt(page, i, what) {
  const want = pictures[i];
  // A bound, not a measure: a loaded machine may take seconds to show the picture.
  const end = Date.now() + 15000;
  let at = null;
  let shown = null;
  while (Date.now() < end) {
    at = await position(page);
    if (at === i && addressOk(page.url(), want)) {
      shown = await page.evaluate(() => {
        const img = document.getElementById('pictora-picture') || document.querySelector('center img');
        return img ? { src: img.src, ok: img.complete && img.naturalWidth > 0 } : null;
      }).catch(() => null);
      if (shown && shown.ok) break;
    }
    await page.waitForTimeout(25);
  }
  check(at === i && addressOk(page.url(), want) && shown && shown.ok && isFile(shown.src, want.shown),
        `${what}: picture ${i + 1} (${want.name}) at ${fileOf(page.url())}${new URL(page.url()).hash}`);
}

async function key(page, name) {
  await page.keyboard.press(name);
}

async function swipe(page, cdp, dx) {
  const y = 300;
  const x0 = dx < 0 ? 900 : 300;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: x0, y }] });
  for (let s = 1; s <= 4; s += 1)
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: x0 + (dx * s) / 4, y }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Opens picture i from its index page as a visitor does: a click on its cell.
async function openFromIndex(context, page, base, i) {
  const want = pictures[i];
  await page.goto(base + encodeURIComponent(pages[want.index]));
  const link = page.locator(`td[id="c${want.cell}"] a`);
  if (manifest.separateWindow) {
    const [popup] = await Promise.all([context.waitForEvent('page'), link.click()]);
    await popup.waitForLoadState();
    return popup;
  }
  await link.click();
  return page;
}

async function stepThrough(context, base, label) {
  const page = await context.newPage();
  const last = pictures.length - 1;
  const viewer = await openFromIndex(context, page, base, 0);
  await expectAt(viewer, 0, `${label} click on the first cell`);
  for (let i = 1; i <= last; i += 1) {
    await key(viewer, 'ArrowRight');
    await expectAt(viewer, i, `${label} right arrow`);
  }
  await key(viewer, 'ArrowRight');
  await expectAt(viewer, last, `${label} right arrow on the last picture stays`);
  for (let i = last - 1; i >= 0; i -= 1) {
    await key(viewer, 'ArrowLeft');
    await expectAt(viewer, i, `${label} left arrow`);
  }
  await key(viewer, 'End');
  await expectAt(viewer, last, `${label} End`);
  await key(viewer, 'Home');
  await expectAt(viewer, 0, `${label} Home`);
  if (viewer !== page) await viewer.close();
  await page.close();
}

// Esc and the up arrow go to the index page of the picture, scrolled to its cell.
async function backToIndex(context, base, label) {
  for (const [i, name] of [[Math.floor(pictures.length / 2), 'Escape'], [pictures.length - 1, 'ArrowUp']]) {
    const page = await context.newPage();
    const want = pictures[i];
    const viewer = await openFromIndex(context, page, base, i);
    await expectAt(viewer, i, `${label} opened for ${name}`);
    await key(viewer, name);
    await viewer.waitForFunction((c) => document.getElementById(c) !== null, `c${want.cell}`);
    const cell = await viewer.evaluate((c) => {
      const r = document.getElementById(c).getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: innerHeight };
    }, `c${want.cell}`);
    check(fileOf(viewer.url()) === pages[want.index] && cell.top >= -1 && cell.top < cell.height,
          `${label} ${name} on picture ${i + 1}: index page ${fileOf(viewer.url())} with its cell in view`);
    if (viewer !== page) await viewer.close();
    await page.close();
  }
}

// The back button (a phone's too) leaves the viewer for the index page it was opened from, however
// many pictures were seen.
async function backButton(context, base, label) {
  if (manifest.separateWindow) return; // a new window has nothing to go back to
  const page = await context.newPage();
  await openFromIndex(context, page, base, 0);
  await expectAt(page, 0, `${label} before the back button`);
  for (let i = 1; i <= 3; i += 1) {
    await key(page, 'ArrowRight');
    await expectAt(page, i, `${label} before the back button`);
  }
  await page.goBack();
  await page.waitForFunction(() => document.readyState === 'complete' && document.querySelector('table') !== null &&
                             !document.getElementById('pictora-picture'));
  check(fileOf(page.url()) === pages[0] && (await position(page)) === -1,
        `${label} back button returns to ${pages[0]}`);
  // A shared address opens its picture directly.
  const j = Math.min(5, pictures.length - 1);
  const want = pictures[j];
  await page.goto(base + (want.page ? encodeURIComponent(want.page)
    : encodeURIComponent(pages[want.index]) + '#' + encodeURIComponent(want.name)));
  await expectAt(page, j, `${label} shared address of picture ${j + 1}`);
  await page.close();
}

async function swipes(browser, base, label, requests) {
  const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
  context.on('request', (r) => requests.push(r.url()));
  const page = await context.newPage();
  const viewer = await openFromIndex(context, page, base, 0);
  const cdp = await context.newCDPSession(viewer);
  await expectAt(viewer, 0, `${label} touch screen`);
  const n = Math.min(pictures.length - 1, 14);
  for (let i = 1; i <= n; i += 1) {
    await swipe(viewer, cdp, -200);
    await expectAt(viewer, i, `${label} swipe left`);
  }
  for (let i = n - 1; i >= 0; i -= 1) {
    await swipe(viewer, cdp, 200);
    await expectAt(viewer, i, `${label} swipe right`);
  }
  await swipe(viewer, cdp, -20); // too short to be a swipe
  await expectAt(viewer, 0, `${label} a short touch stays`);
  await context.close();
}

// The next and the previous pictures are fetched while a picture is shown.
async function prefetch(context, base, label, requests) {
  const page = await context.newPage();
  const i = Math.floor(pictures.length / 2);
  const viewer = await openFromIndex(context, page, base, i);
  await expectAt(viewer, i, `${label} prefetch`);
  // Fetched ahead means fetched while the picture is shown: wait for it, within a bound.
  const fetched = (j) => requests.some((u) => u.startsWith(base) && isFile(u, pictures[j].shown));
  for (const end = Date.now() + 10000; Date.now() < end && !(fetched(i - 1) && fetched(i + 1));)
    await viewer.waitForTimeout(50);
  for (const j of [i - 1, i + 1])
    check(requests.some((u) => u.startsWith(base) && isFile(u, pictures[j].shown)),
          `${label} picture ${j + 1} (${pictures[j].shown}) fetched ahead from picture ${i + 1}`);
  if (viewer !== page) await viewer.close();
  await page.close();
}

// No index page moves as its thumbnails arrive, scrolled through to the end.
async function layoutShifts(context, base, label) {
  for (const file of pages) {
    const page = await context.newPage();
    await watchLayoutShifts(page);
    await page.goto(base + encodeURIComponent(file));
    await page.waitForLoadState('load');
    await page.evaluate(async () => {
      for (let y = 0; y < document.body.scrollHeight; y += innerHeight / 2) {
        scrollTo(0, y);
        await new Promise((r) => setTimeout(r, 30));
      }
      await Promise.all(Array.from(document.images).map((i) => (i.complete ? null : new Promise((r) => {
        i.onload = i.onerror = r;
      }))));
      await new Promise((r) => setTimeout(r, 100));
    });
    const shift = await layoutShift(page);
    const imgs = await page.evaluate(() => Array.from(document.images).map((i) => ({
      sized: i.getAttribute('width') !== null && i.getAttribute('height') !== null,
      alt: i.getAttribute('alt'),
      loaded: i.naturalWidth > 0,
    })));
    check(shift === 0, `${label} ${file}: cumulative layout shift ${shift}`);
    check(imgs.every((i) => i.sized && i.alt && i.loaded), `${label} ${file}: every thumbnail sized, with alt text, loaded`);
    await page.close();
  }
}

(async () => {
  const browser = await launch();
  const server = await serve(root);
  let dialogs = 0;
  try {
    const bases = [
      ['file', fileBase(root)],
      ['http', `http://127.0.0.1:${server.address().port}/`],
    ];
    for (const [label, base] of bases) {
      const requests = [];
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      context.setDefaultTimeout(10000);
      context.on('request', (r) => requests.push(r.url()));
      context.on('page', (p) => p.on('dialog', async (d) => {
        dialogs += 1;
        await d.dismiss();
      }));
      await stepThrough(context, base, label);
      await backToIndex(context, base, label);
      await backButton(context, base, label);
      await prefetch(context, base, label, requests);
      await layoutShifts(context, base, label);
      await context.close();
      await swipes(browser, base, label, requests);
      const outside = requests.filter((u) => !u.startsWith(base) && !u.startsWith('data:') && u !== 'about:blank');
      check(outside.length === 0, `${label}: no request leaves the album${outside.length ? ': ' + outside[0] : ''}`);
    }
  } catch (e) {
    check(false, `unexpected error: ${e.stack || e}`);
  } finally {
    server.close();
    await browser.close();
  }
  check(dialogs === 0, 'no script opened a dialog');
  finish();
})();
