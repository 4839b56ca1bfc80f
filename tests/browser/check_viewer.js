// Opens an album made with the viewer in Chromium and steps through it as a visitor does: arrow keys,
// Home and End, Esc and the up arrow, swipes on a touch screen, the back button; checks every index
// page for layout shifts and that no request leaves the album.
// Usage: node check_viewer.js MANIFEST.json
// The manifest names the album folder, its index pages in order and its pictures in album order (index
// page, cell, picture file, picture page or "" when the index page builds it, the file shown).
// With "scrolling" ({wide, small, built}: a picture larger than the window followed by another, one
// smaller, one an index page builds) it checks instead a page larger than the window, a zoomed page
// and the album's own key and hash handlers.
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

async function swipe(page, cdp, dx, x0 = dx < 0 ? 900 : 300) {
  const y = 300;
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

// On a slow link the neighbours wait for the picture shown: none of their pictures is asked for before
// the shown picture has arrived (it is held back 1.5 s here), and then both are.
async function aheadAfterLoad(browser, base, label) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(10000);
  const i = Math.floor(pictures.length / 2) + 1;
  const events = [];
  context.on('request', (r) => events.push(['asked', r.url()]));
  context.on('requestfinished', (r) => events.push(['arrived', r.url()]));
  await context.route((u) => isFile(u.href, pictures[i].shown), async (route) => {
    await new Promise((r) => setTimeout(r, 1500));
    await route.continue();
  });
  const page = await context.newPage();
  const viewer = await openFromIndex(context, page, base, i);
  await expectAt(viewer, i, `${label} slow picture`);
  const first = (kind, j) => events.findIndex(([k, u]) => k === kind && isFile(u, pictures[j].shown));
  for (const end = Date.now() + 10000; Date.now() < end && (first('asked', i - 1) < 0 || first('asked', i + 1) < 0);)
    await viewer.waitForTimeout(50);
  const arrived = first('arrived', i);
  for (const j of [i - 1, i + 1])
    check(arrived >= 0 && first('asked', j) > arrived,
          `${label} picture ${j + 1} is fetched ahead only after picture ${i + 1} has arrived`);
  await context.close();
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

// --- A page larger than the window, a zoomed page, and the album's own handlers ---

// The page's scroll position and, when zoomed, where the visible part stands on it.
function scrolled(page) {
  return page.evaluate(() => {
    const s = document.scrollingElement;
    const v = window.visualViewport;
    return { x: s.scrollLeft, y: s.scrollTop, maxX: s.scrollWidth - s.clientWidth, vx: v.pageLeft, scale: v.scale,
             keys: window.own ? window.own.keys : null, hashes: +(sessionStorage.hashes || 0) };
  }).catch(() => null);
}

// Waits (a bound, not a measure) until the page's scroll state satisfies ok and has come to rest (a
// key scrolls smoothly, over several frames).
async function until(page, ok) {
  let s = null;
  for (const end = Date.now() + 5000; Date.now() < end; await page.waitForTimeout(50)) {
    const was = s;
    s = await scrolled(page);
    if (s && was && ok(s) && s.x === was.x && s.y === was.y && s.vx === was.vx) break;
  }
  return s;
}

// The browser's own keys scroll a page wider and taller than the window, and stay on the picture;
// the arrows step only at the page's edge. The album's own document.onkeydown still runs.
async function scrollingKeys(context, base, label, wide) {
  const page = await context.newPage();
  await page.goto(base + encodeURIComponent(pictures[wide].page));
  await expectAt(page, wide, `${label} a page larger than the window`);
  const steps = [['ArrowRight', (a, b) => a.x > b.x, 'scrolls right'], ['End', (a, b) => a.y > b.y, 'scrolls down'],
                 ['ArrowUp', (a, b) => a.y < b.y, 'scrolls up'], ['Home', (a) => a.y === 0, 'scrolls to the top'],
                 ['ArrowLeft', (a) => a.x === 0, 'scrolls left']];
  for (const [name, ok, what] of steps) {
    const before = await scrolled(page);
    await key(page, name);
    const after = await until(page, (a) => ok(a, before));
    check(after && ok(after, before) && (await position(page)) === wide && after.keys === before.keys + 1,
          `${label} ${name} ${what}, the picture stays and the album's own key handler runs`);
  }
  await page.evaluate(() => scrollTo(document.scrollingElement.scrollWidth, 0));
  await until(page, (s) => s.x >= s.maxX - 1);
  await key(page, 'ArrowRight');
  await expectAt(page, wide + 1, `${label} right arrow at the page's right edge steps`);
  await key(page, 'ArrowLeft');
  await expectAt(page, wide, `${label} left arrow at the page's left edge steps back`);
  await page.close();
}

// An index page that builds its pictures opens the one its fragment names, beside the album's own
// onhashchange.
async function ownHashHandler(context, base, label, built) {
  const page = await context.newPage();
  const want = pictures[built];
  await page.goto(base + encodeURIComponent(pages[want.index]));
  await page.waitForLoadState('load');
  await page.evaluate((name) => { location.hash = encodeURIComponent(name); }, want.name);
  await expectAt(page, built, `${label} a fragment opens its picture beside the album's onhashchange`);
  const s = await scrolled(page);
  check(s && s.hashes === 1, `${label} the album's own onhashchange ran once (${s && s.hashes})`);
  await page.close();
}

// A sideways finger pans a zoomed page (and a page wider than the screen) instead of stepping; an
// unzoomed page that fits steps.
async function touchPanning(browser, base, label, wide, small) {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 640, height: 400 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const pan = (dx) => swipe(page, cdp, dx, 500);
  await page.goto(base + encodeURIComponent(pictures[wide].page));
  await expectAt(page, wide, `${label} touch on a page wider than the window`);
  await pan(-300);
  let s = await until(page, (t) => t.x > 0);
  check(s && s.x > 0 && (await position(page)) === wide, `${label} a finger pans the wider page, the picture stays`);
  await page.evaluate(() => scrollTo(document.scrollingElement.scrollWidth, 0));
  await until(page, (t) => t.x >= t.maxX - 1);
  await pan(-300);
  await expectAt(page, wide + 1, `${label} a swipe at the page's right edge steps`);

  await page.goto(base + encodeURIComponent(pictures[small].page));
  await expectAt(page, small, `${label} touch on a page that fits`);
  // Zoomed in as a pinch does it (the browser's own synthetic pinch does nothing without a screen).
  await cdp.send('Emulation.setPageScaleFactor', { pageScaleFactor: 3 });
  s = await until(page, (t) => t.scale > 2);
  const zoomed = s && s.scale > 2 ? s.vx : null;
  check(zoomed !== null, `${label} the page zooms in (scale ${s && s.scale})`);
  await pan(-200);
  s = await until(page, (t) => t.vx > zoomed + 50);
  check(s && s.vx > zoomed + 50 && (await position(page)) === small,
        `${label} a sideways finger pans the zoomed page, the picture stays`);
  await context.close();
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
    const scrolling = manifest.scrolling;
    if (scrolling) {
      // Only the checks of a page larger than the window, a zoomed page and the album's own handlers.
      const [label, base] = bases[1];
      const context = await browser.newContext({ viewport: { width: 640, height: 400 } });
      context.setDefaultTimeout(10000);
      await scrollingKeys(context, base, label, scrolling.wide);
      await ownHashHandler(context, base, label, scrolling.built);
      await context.close();
      await touchPanning(browser, base, label, scrolling.wide, scrolling.small);
      bases.length = 0;
    }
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
      if (base.startsWith('http')) await aheadAfterLoad(browser, base, label);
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
