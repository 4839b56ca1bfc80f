// Opens a private album in Chromium, from the disk (file://) and from a server: a wrong password shows
// nothing, the right one shows the first index page with its thumbnails, a thumbnail leads to its
// picture page and back without asking again, a damaged file becomes a placeholder with a message,
// and at a plain http:// address (no WebCrypto) the page says why and points to https://.
// With the viewer its keys step through the pictures; pictures an index page builds open too.
// Usage: node check_private.js MANIFEST.json
//   (root, page, password, header, thumbnails, damaged: a thumbnail whose file was damaged or "",
//    viewer, scriptPages)
'use strict';

const fs = require('fs');
const { chromium } = require('playwright-core');
const { serve, fileBase } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
// A host name that is not this machine's own is no secure context over http.
const args = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
              '--disable-sync', '--no-first-run', '--host-resolver-rules=MAP album.test 127.0.0.1'];
const executablePath = process.env.PICTORA_CHROMIUM || '/usr/bin/chromium';

const shown = (page) => page.evaluate(() => document.documentElement.getAttribute('data-pictora-shown'));
const frameOf = (page) => page.frames().find((f) => f !== page.mainFrame());

async function unlock(page, password) {
  await page.fill('#password', password);
  await page.click('#open');
}

async function waitShown(page, name) {
  await page.waitForFunction((n) => document.documentElement.getAttribute('data-pictora-shown') === n,
                             name, { timeout: 30000 });
}

async function checkSite(browser, base, label) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const leaving = [];
  context.on('request', (r) => {
    if (!r.url().startsWith(base) && !r.url().startsWith('blob:') && !r.url().startsWith('data:') &&
        !r.url().startsWith('about:')) leaving.push(r.url());
  });
  await page.goto(base + encodeURIComponent(manifest.page));

  await unlock(page, manifest.password + 'x');
  await page.waitForFunction(() => /Wrong password/.test(document.getElementById('message').textContent),
                             null, { timeout: 30000 });
  check(true, `${label}: a wrong password is told`);
  check(!(await page.evaluate(() => document.body.classList.contains('open'))) && (await shown(page)) === null,
        `${label}: a wrong password shows nothing`);

  const started = Date.now();
  await unlock(page, manifest.password);
  await waitShown(page, manifest.page);
  const took = Date.now() - started;
  console.log(`${label}: first page shown ${took} ms after the password`);
  let frame = frameOf(page);
  const index = await frame.evaluate(() => ({
    text: document.body.innerText,
    thumbs: Array.from(document.querySelectorAll('table img')).map((i) => ({
      src: i.getAttribute('src'), width: i.naturalWidth, damaged: i.hasAttribute('data-pictora-damaged'),
      name: i.getAttribute('data-pictora-src'),
    })),
  }));
  check(index.text.includes(manifest.header), `${label}: the first index page shows its header`);
  check(index.thumbs.length === manifest.thumbnails, `${label}: ${index.thumbs.length} thumbnails on the page`);
  const whole = index.thumbs.filter((t) => t.name !== manifest.damaged);
  check(whole.every((t) => t.src.startsWith('blob:') && t.width > 0),
        `${label}: every whole thumbnail is decrypted and drawn`);
  const notice = await page.evaluate(() => document.getElementById('notice').textContent);
  if (manifest.damaged) {
    const bad = index.thumbs.find((t) => t.name === manifest.damaged);
    check(bad && bad.damaged && bad.src.startsWith('data:image/svg'), `${label}: the damaged thumbnail is a placeholder`);
    check(notice.includes(manifest.damaged) && /damaged/.test(notice), `${label}: the damaged file is named`);
  } else {
    check(notice === '', `${label}: no file is said to be damaged`);
  }

  // A thumbnail leads to its picture page (or the picture the index page builds), and back, without
  // the password again.
  const routes = await frame.evaluate(() => Array.from(document.querySelectorAll('a[data-pictora-route]'))
    .filter((x) => x.querySelector('img') && !x.querySelector('img[data-pictora-damaged]'))
    .map((x) => x.getAttribute('data-pictora-route')));
  const shownOf = (route) => route.slice(1).split('&').map(decodeURIComponent).join('&');
  const pictureShown = async (what) => {
    frame = frameOf(page);
    const picture = await frame.evaluate(() => Array.from(document.images).map((i) => ({
      src: i.getAttribute('src'), width: i.naturalWidth })));
    check(picture.length > 0 && picture.every((p) => p.src.startsWith('blob:') && p.width > 0),
          `${label}: ${what} shows its picture`);
  };
  await frame.click(`a[data-pictora-route="${routes[0]}"]`);
  await waitShown(page, shownOf(routes[0]));
  await pictureShown(manifest.scriptPages ? 'the picture the index page builds' : 'the picture page');
  if (manifest.viewer) {
    // The viewer's keys: the next picture, back, and Esc to the index page; each replaces the address,
    // so the back button afterwards leaves the viewer.
    await page.keyboard.press('ArrowRight');
    await waitShown(page, shownOf(routes[1]));
    await pictureShown('the next picture');
    await page.keyboard.press('ArrowLeft');
    await waitShown(page, shownOf(routes[0]));
    check(true, `${label}: the arrow keys step through the pictures`);
    await page.keyboard.press('Escape');
    await waitShown(page, manifest.page);
    check(true, `${label}: Esc goes back to the index page`);
    await frameOf(page).click(`a[data-pictora-route="${routes[0]}"]`);
    await waitShown(page, shownOf(routes[0]));
  }
  await page.goBack();
  await waitShown(page, manifest.page);
  check(true, `${label}: back to the index page without the password`);
  await page.reload();
  await waitShown(page, manifest.page);
  check(true, `${label}: a reload in the same tab does not ask again`);

  // Another tab asks again, unless "remember on this device" was ticked.
  const other = await context.newPage();
  await other.goto(base + encodeURIComponent(manifest.page));
  await other.waitForTimeout(500);
  check((await shown(other)) === null && (await other.isVisible('#password')), `${label}: another tab asks again`);
  await other.check('#remember');
  await unlock(other, manifest.password);
  await waitShown(other, manifest.page);
  await other.close();
  const third = await context.newPage();
  await third.goto(base + encodeURIComponent(manifest.page));
  await waitShown(third, manifest.page);
  check(true, `${label}: remembered on this device, a new tab opens the album at once`);
  await third.close();
  check(errors.length === 0, `${label}: no script errors ${errors.join('; ')}`);
  check(leaving.length === 0, `${label}: nothing requested outside the album ${leaving.join(' ')}`);
  await context.close();
}

(async () => {
  const browser = await chromium.launch({ executablePath, headless: true, args });
  try {
    await checkSite(browser, fileBase(manifest.root), 'file://');
    const server = await serve(manifest.root);
    const port = server.address().port;
    try {
      await checkSite(browser, `http://127.0.0.1:${port}/`, 'http on this machine');
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(`http://album.test:${port}/` + encodeURIComponent(manifest.page));
      const message = await page.evaluate(() => document.getElementById('message').textContent);
      check(/https:\/\//.test(message) && /encrypt/.test(message), 'plain http: told why and that https:// opens it');
      check(await page.evaluate(() => document.getElementById('open').disabled), 'plain http: nothing to submit');
      await context.close();
    } finally {
      server.close();
    }
  } finally {
    await browser.close();
  }
  finish();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
