// Judges pages for today's browsers with tools we did not write: the Nu HTML checker (vnu-jar, on a Java
// runtime) and axe-core in Chromium, and measures what Chromium does with them over HTTP.
// Usage: node check_modern.js MANIFEST.json
// The manifest names the album folder ("root") and its pages ("pages": label, file, and "click" for a
// picture page that an index page's script builds, opened by a click on its first cell; "axe" for the
// pages axe-core judges). Every page must have 0 errors from the Nu checker (a built page is judged as
// the text its script writes); the axe pages must have no violation of any impact, on a desktop's
// screen and on a phone's; no page may shift its layout after its first paint; every <img> has its
// width and height. A page marked "screens" must, on the phone, fetch one file of its picture, the
// smallest it offers that still fills the screen's pixels, and on the desktop show the picture whole
// inside the window. "click" may name the picture whose link is clicked instead of the first cell's. A
// page marked "ahead" (a picture's file name) must, on the phone, fetch ahead only the one file of that
// picture its own page would pick there. Prints one line per check; exits 1 on a failure.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { launch, serve, watchLayoutShifts, layoutShift } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const vnuJar = require.resolve('vnu-jar/build/dist/vnu.jar');
const axeSource = require.resolve('axe-core/axe.min.js');

const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };
const phone = { viewport: { width: 412, height: 915 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2.625 };

// Runs the Nu checker on files; returns its messages of type "error" (a fatal one counts too).
function nuErrors(files) {
  let out;
  try {
    out = execFileSync('java', ['-jar', vnuJar, '--errors-only', '--format', 'json', ...files],
                       { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  } catch (e) {
    // It exits 1 when it found errors; its report is then on stderr.
    out = e.stderr || e.stdout || '';
    if (!out) throw e;
  }
  if (!out.trim()) return [];
  const report = JSON.parse(out.slice(out.indexOf('{')));
  return report.messages.filter((m) => m.type === 'error' || m.subType === 'fatal');
}

// Records what the page's scripts write into a document, so a built page is judged as written.
function recordWrites(page) {
  return page.addInitScript(() => {
    const write = Document.prototype.write;
    Document.prototype.write = function (text) {
      window.__written = (window.__written || '') + text;
      return write.call(this, text);
    };
  });
}

async function settle(page) {
  await page.evaluate(async () => {
    const imgs = Array.from(document.images);
    await Promise.all(imgs.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
  });
  // Two frames, so that a shift caused by the last picture is reported.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The picture of a picture page on this screen: what it offers, what it fetched, how it lies.
async function checkScreen(page, what, screen, options) {
  const shown = await page.evaluate(() => {
    const img = document.querySelector('.picture img');
    const source = document.querySelector('.picture source');
    const list = (source || img).getAttribute('srcset') || '';
    const offered = list.split(/,\s+/).filter((c) => c).map((c) => {
      const [file, width] = c.trim().split(/\s+/);
      return { file: decodeURIComponent(file), width: parseInt(width, 10) };
    });
    const r = img.getBoundingClientRect();
    return { offered, current: decodeURIComponent(new URL(img.currentSrc).pathname.slice(1)), cssWidth: r.width,
             right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight,
             scrollWidth: document.documentElement.scrollWidth };
  });
  if (screen === 'phone') {
    check(shown.offered.length > 1, `${what}: the picture is offered in several widths`);
    const needed = shown.cssWidth * options.deviceScaleFactor;
    const enough = shown.offered.filter((c) => c.width >= needed).sort((a, b) => a.width - b.width)[0] ||
                   shown.offered.sort((a, b) => b.width - a.width)[0];
    const fetched = page.pictures.filter((f) => shown.offered.some((c) => c.file === f));
    check(fetched.length === 1 && fetched[0] === enough.file,
          `${what}: fetches only ${enough.file} (${enough.width} px for ${Math.round(needed)}), ` +
          `fetched ${fetched.join(' ') || 'nothing'}`);
  } else {
    check(shown.right <= shown.width && shown.bottom <= shown.height && shown.scrollWidth <= shown.width,
          `${what}: the picture lies inside the ${shown.width} x ${shown.height} window ` +
          `(to ${Math.round(shown.right)}, ${Math.round(shown.bottom)})`);
  }
}

// What the viewer fetched ahead of a picture on this screen: of its files, only the one its own page
// picks (the smallest that fills the screen's pixels at the width its sizes say it is shown).
async function checkAhead(page, what, name, options) {
  await page.waitForFunction(() => window.pictoraViewer && window.pictoraViewer.kept.length > 0);
  await settle(page);
  await page.evaluate(() => Promise.all(window.pictoraViewer.kept.map((i) =>
    i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
  const offered = await page.evaluate((name) => {
    const e = window.pictoraAlbum.pictures.find((p) => decodeURIComponent(p[2]) === name);
    const box = document.createElement('div');
    box.innerHTML = e ? e[8] || '' : '';
    const img = box.querySelector('img');
    const list = (box.querySelector('source') || img || box).getAttribute('srcset') || '';
    return { width: img ? +img.getAttribute('width') : 0, viewport: innerWidth,
             candidates: list.split(/,\s+/).filter((c) => c).map((c) => {
               const [file, width] = c.trim().split(/\s+/);
               return { file: decodeURIComponent(file), width: parseInt(width, 10) };
             }) };
  }, name);
  check(offered.candidates.length > 1, `${what}: the viewer knows ${name} in several widths`);
  const needed = Math.min(offered.viewport, offered.width) * options.deviceScaleFactor;
  const sorted = offered.candidates.slice().sort((a, b) => a.width - b.width);
  const enough = sorted.find((c) => c.width >= needed) || sorted[sorted.length - 1];
  const fetched = page.pictures.filter((f) => f === name || f.startsWith(`pictora-web/${name}`));
  check(fetched.length === 1 && enough && fetched[0] === enough.file,
        `${what}: fetches ahead only ${enough && enough.file} of ${name} (for ${Math.round(needed)} px), ` +
        `fetched ${fetched.join(' ') || 'nothing'}`);
}

// Opens one page as a visitor reaches it: the picture a script builds by a click on the first cell.
async function open(context, base, target) {
  const page = await context.newPage();
  page.pictures = [];
  page.on('request', (r) => {
    if (r.resourceType() === 'image') page.pictures.push(decodeURIComponent(r.url().slice(base.length)));
  });
  await recordWrites(page);
  await watchLayoutShifts(page);
  await page.goto(base + target.file.split('/').map(encodeURIComponent).join('/'), { waitUntil: 'load' });
  if (target.click) {
    const link = typeof target.click === 'string' ? `table a[href$="${encodeURIComponent(target.click)}"]` : 'table a';
    await page.locator(link).first().click();
    await page.waitForFunction(() => !document.querySelector('table') && document.readyState === 'complete');
  }
  await settle(page);
  return page;
}

(async () => {
  const root = manifest.root;
  const server = await serve(root);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-modern-'));
  try {
    const files = [];
    for (const target of manifest.pages) {
      for (const [screen, options] of [['desktop', desktop], ['phone', phone]]) {
        const context = await browser.newContext(options);
        const page = await open(context, base, target);
        const what = `${target.label} (${screen})`;
        check((await layoutShift(page)) === 0, `${what}: no layout shift`);
        const unsized = await page.evaluate(() =>
          Array.from(document.images).filter((i) => !i.getAttribute('width') || !i.getAttribute('height'))
            .map((i) => i.getAttribute('src')));
        check(unsized.length === 0, `${what}: every picture has its width and height ${unsized.join(' ')}`);
        if (target.screens) await checkScreen(page, what, screen, options);
        if (target.ahead && screen === 'phone') await checkAhead(page, what, target.ahead, options);
        if (target.axe) {
          await page.addScriptTag({ path: axeSource });
          const result = await page.evaluate(() => window.axe.run(document));
          const found = result.violations.map((v) => `${v.id} (${v.impact}, ${v.nodes.length})`);
          check(found.length === 0, `${what}: axe-core finds no violation ${found.join(', ')}`);
        }
        if (screen === 'desktop') {
          if (target.click) {
            const written = await page.evaluate(() => window.__written || '');
            check(written.startsWith('<!DOCTYPE html>'), `${what}: the script writes a whole page`);
            const file = path.join(scratch, `${target.label}.html`);
            fs.writeFileSync(file, written);
            files.push({ label: target.label, file });
          } else {
            files.push({ label: target.label, file: path.join(root, target.file) });
          }
        }
        await context.close();
      }
    }
    const errors = nuErrors(files.map((f) => f.file));
    for (const f of files) {
      const own = errors.filter((m) => decodeURIComponent(m.url || '').endsWith(f.file));
      check(own.length === 0,
            `${f.label}: the Nu HTML checker finds no error` +
            own.map((m) => `\n     ${m.lastLine}: ${m.message}`).join(''));
    }
    check(errors.every((m) => files.some((f) => decodeURIComponent(m.url || '').endsWith(f.file))),
          'the Nu HTML checker reports on no other file');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  finish();
})().catch((e) => {
  console.log(`FAIL ${e.stack || e}`);
  process.exit(1);
});
