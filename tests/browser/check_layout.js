// Measures generated pages in Chromium on a phone's screen and on a desktop's.
// Usage: node check_layout.js MANIFEST.json
// The manifest names two copies of one album, "plain" (pages as always) and "fit" (pages that fit a
// phone), and the pages to measure in both: an index page, a written picture page, and a picture page
// that the index page's script builds (opened by a click on the first cell). On a 390 x 844 phone
// screen a "fit" page is laid out at the screen's width and no element reaches past it, while the
// "plain" page is shrunk or cut (or the album proves nothing); on a 1280 x 800 desktop every element
// of a "fit" page stands where it stands on the "plain" page. With "shots" set, screenshots of both
// sizes are saved there. Prints one line per check; exits 1 on a failure.
'use strict';

const fs = require('fs');
const path = require('path');
const { launch } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));

const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };

function urlOf(root, file) {
  return 'file://' + path.join(root, file).split('/').map(encodeURIComponent).join('/');
}

// Opens one page as the visitor reaches it, with every picture loaded.
async function open(context, root, target) {
  const page = await context.newPage();
  await page.goto(urlOf(root, target.file));
  if (target.click) {
    await page.locator('table a').first().click();
    await page.waitForFunction(() => !document.querySelector('table'));
  }
  await page.evaluate(async () => {
    const imgs = Array.from(document.images);
    await Promise.all(imgs.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
  });
  return page;
}

// The page's width and the box of every element in the body.
async function measure(page) {
  return page.evaluate(() => {
    const boxes = Array.from(document.body.querySelectorAll('*')).map((e) => {
      const r = e.getBoundingClientRect();
      return { tag: e.tagName, x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width),
               h: Math.round(r.height), right: r.right };
    });
    return { scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth, boxes };
  });
}

(async () => {
  const browser = await launch();
  try {
    for (const target of manifest.pages) {
      const name = target.label;
      // Phone: the fitted page stays inside the screen, the plain one does not.
      const phoneContext = await browser.newContext(phone);
      const fitPage = await open(phoneContext, manifest.fit, target);
      const fit = await measure(fitPage);
      const widest = fit.boxes.reduce((m, b) => Math.max(m, b.right), 0);
      check(fit.innerWidth === 390, `${name} on a phone: laid out at the screen's width (${fit.innerWidth})`);
      check(fit.scrollWidth <= fit.innerWidth,
            `${name} on a phone: page ${fit.scrollWidth} px wide within ${fit.innerWidth} px`);
      check(widest <= fit.innerWidth + 0.5,
            `${name} on a phone: widest element ends at ${Math.round(widest)} px within ${fit.innerWidth} px`);
      if (manifest.shots) await fitPage.screenshot({ path: path.join(manifest.shots, `phone-fit-${name}.png`) });
      const plainPage = await open(phoneContext, manifest.plain, target);
      const plain = await measure(plainPage);
      // Without it the browser either lays the page out wider than the screen and shrinks it to fit
      // (the width it lays out at grows) or lets it run past the screen's edge.
      check(plain.innerWidth > 390 || plain.scrollWidth > plain.innerWidth,
            `${name} on a phone without the option: shrunk or cut (${plain.scrollWidth} px laid out at ` +
            `${plain.innerWidth} px)`);
      if (manifest.shots) await plainPage.screenshot({ path: path.join(manifest.shots, `phone-plain-${name}.png`) });
      await phoneContext.close();

      // Desktop: the fitted page is laid out exactly as the plain one.
      const desktopContext = await browser.newContext(desktop);
      const fitDesk = await open(desktopContext, manifest.fit, target);
      const plainDesk = await open(desktopContext, manifest.plain, target);
      const a = await measure(fitDesk);
      const b = await measure(plainDesk);
      const strip = (m) => JSON.stringify(m.boxes.map(({ right, ...box }) => box));
      check(a.boxes.length === b.boxes.length && strip(a) === strip(b),
            `${name} on a desktop: all ${b.boxes.length} elements where they stand without the option`);
      check(a.scrollWidth === b.scrollWidth, `${name} on a desktop: same page width (${a.scrollWidth} px)`);
      if (manifest.shots) {
        await fitDesk.screenshot({ path: path.join(manifest.shots, `desktop-fit-${name}.png`) });
      }
      await desktopContext.close();
    }
  } catch (e) {
    check(false, `unexpected error: ${e.stack || e}`);
  } finally {
    await browser.close();
  }
  finish();
})();
