// Judges pages for today's browsers with tools we did not write: the Nu HTML checker (vnu-jar, on a Java
// runtime) and axe-core in Chromium, and measures what Chromium does with them over HTTP.
// Usage: node check_modern.js MANIFEST.json
// The manifest names the album folder ("root") and its pages ("pages": label, file, and "click" for a
// picture page that an index page's script builds, opened by a click on its first cell; "axe" for the
// pages axe-core judges). Every page must have 0 errors from the Nu checker (a built page is judged as
// the text its script writes); the axe pages must have no violation of any impact, on a desktop's
// screen and on a phone's; no page may shift its layout after its first paint; every <img> has its
// width and height. Prints one line per check; exits 1 on a failure.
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

// Opens one page as a visitor reaches it: the picture a script builds by a click on the first cell.
async function open(context, base, target) {
  const page = await context.newPage();
  await recordWrites(page);
  await watchLayoutShifts(page);
  await page.goto(base + target.file.split('/').map(encodeURIComponent).join('/'), { waitUntil: 'load' });
  if (target.click) {
    await page.locator('table a').first().click();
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
