// Opens a generated album in Chromium and checks that its pages work as a visitor uses them.
// Usage: node check_album.js MANIFEST.json
// The manifest names the album folder and, for every index page in order, its file, its header, its
// background picture and its filled cells (picture file name, comment as shown, picture page and the
// picture page's background picture). Prints one line per check; exits 1 on a failure.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { launchPersistent, serve, fileBase } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const root = manifest.root;
const pages = manifest.pages;

// The last path segment of an address as a file name.
function fileOf(url) {
  const u = new URL(url);
  return decodeURIComponent(u.pathname.substring(u.pathname.lastIndexOf('/') + 1));
}

async function imagesLoaded(page) {
  return page.evaluate(async () => {
    const imgs = Array.from(document.images);
    await Promise.all(imgs.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
    return imgs.map((i) => ({ src: i.src, width: i.naturalWidth }));
  });
}

// The body's background picture: its file name and whether it loads.
async function checkBackground(page, expected, where) {
  if (!expected) return;
  const bg = await page.evaluate(async () => {
    const m = /^url\("(.*)"\)$/.exec(getComputedStyle(document.body).backgroundImage);
    if (!m) return { url: null, width: 0 };
    const img = new Image();
    img.src = m[1];
    await new Promise((r) => { img.onload = img.onerror = r; });
    return { url: m[1], width: img.naturalWidth };
  });
  check(bg.url !== null && fileOf(bg.url) === expected && bg.width > 0, `${where}: background ${expected} loads`);
}

async function pictureShown(page, cell, where) {
  const imgs = await imagesLoaded(page);
  const pic = imgs.find((i) => fileOf(i.src) === cell.name);
  check(pic && pic.width > 0, `${where}: picture ${cell.name} loads`);
  const h1 = (await page.locator('h1').first().innerText()).trim();
  check(h1 === cell.comment.trim(), `${where}: heading "${h1}" is the comment "${cell.comment}"`);
  await checkBackground(page, cell.background, where);
}

async function backLink(page) {
  const links = page.locator('a', { hasText: /^(Back|Вернуться)$/ });
  return (await links.count()) > 0 ? links.first() : null;
}

async function checkIndexPage(context, base, index, label) {
  const info = pages[index];
  const page = await context.newPage();
  const url = base + encodeURIComponent(info.file);
  await page.goto(url);
  const where = `${label} ${info.file}`;
  check((await page.evaluate(() => document.characterSet)).toLowerCase() === 'windows-1251',
        `${where}: character set windows-1251`);
  const header = (await page.locator('h1').first().innerText()).trim();
  check(header === info.header, `${where}: header "${header}"`);
  await checkBackground(page, info.background, where);

  const imgs = await imagesLoaded(page);
  check(imgs.length === info.cells.length && imgs.every((i) => i.width > 0),
        `${where}: all ${info.cells.length} thumbnails load`);

  const anchors = page.locator('table a');
  check((await anchors.count()) === info.cells.length, `${where}: one link per filled cell`);
  for (let i = 0; i < info.cells.length; i += 1) {
    const cell = info.cells[i];
    const what = `${where} cell ${i + 1} (${cell.name})`;
    const a = anchors.nth(i);
    const target = await a.getAttribute('target');
    const onclick = await a.getAttribute('onclick');
    const newWindow = target === '_blank' || info.separateWindow;
    if (newWindow) {
      const [popup] = await Promise.all([context.waitForEvent('page'), a.click()]);
      await popup.waitForLoadState();
      await pictureShown(popup, cell, `${what} new window`);
      check((await backLink(popup)) === null, `${what}: the new window has no back link`);
      await popup.close();
      check(fileOf(page.url()) === info.file, `${what}: the index page stays`);
    } else {
      if (onclick) {
        await a.click();
        await page.waitForFunction(() => !document.querySelector('table'));
      } else {
        await Promise.all([page.waitForNavigation(), a.click()]);
        check(fileOf(page.url()) === cell.page, `${what}: opens ${cell.page}`);
        check((await page.evaluate(() => document.characterSet)).toLowerCase() === 'windows-1251',
              `${what}: picture page in windows-1251`);
      }
      await pictureShown(page, cell, what);
      const back = await backLink(page);
      check(back !== null, `${what}: has a back link`);
      if (back) {
        await Promise.all([page.waitForNavigation(), back.click()]);
        check(fileOf(page.url()) === info.file, `${what}: back link returns to ${info.file}`);
        const again = await imagesLoaded(page);
        check(again.length === info.cells.length && again.every((x) => x.width > 0),
              `${what}: thumbnails shown again after return`);
      } else {
        await page.goto(url);
      }
    }
  }

  if (await page.locator('select[name=pagename]').count()) {
    for (let j = 0; j < pages.length; j += 1) {
      await page.goto(url);
      await Promise.all([page.waitForNavigation(), page.selectOption('select[name=pagename]', String(j + 1))]);
      check(fileOf(page.url()) === pages[j].file, `${where}: selector opens page ${j + 1}`);
    }
  }
  await page.close();
}

// Follows the "next" links from the first page to the last and the "previous" links back.
async function checkChain(context, base, label) {
  const page = await context.newPage();
  await page.goto(base + encodeURIComponent(pages[0].file));
  const next = /^\s*(Next page|Следующая страница)$/;
  const previous = /^(Previous page|Предыдущая страница)$/;
  for (let i = 1; i < pages.length; i += 1) {
    await Promise.all([page.waitForNavigation(), page.locator('a', { hasText: next }).last().click()]);
    check(fileOf(page.url()) === pages[i].file, `${label}: next link leads to ${pages[i].file}`);
  }
  check((await page.locator('a', { hasText: next }).count()) === 0, `${label}: last page has no next link`);
  for (let i = pages.length - 2; i >= 0; i -= 1) {
    await Promise.all([page.waitForNavigation(), page.locator('a', { hasText: previous }).last().click()]);
    check(fileOf(page.url()) === pages[i].file, `${label}: previous link leads to ${pages[i].file}`);
  }
  check((await page.locator('a', { hasText: previous }).count()) === 0, `${label}: first page has no previous link`);
  await page.close();
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-chromium-'));
  const context = await launchPersistent(profile);
  context.setDefaultTimeout(10000);
  // A page may run only the scripts its writer put there: none of them opens a dialog, so any alert,
  // confirm or prompt comes from script smuggled in through a name or a font.
  let dialogs = 0;
  const watch = (page) => page.on('dialog', async (dialog) => {
    dialogs += 1;
    console.log(`FAIL a script opened a ${dialog.type()} dialog: "${dialog.message()}" on ${page.url()}`);
    await dialog.dismiss();
  });
  context.pages().forEach(watch);
  context.on('page', watch);
  const server = await serve(root);
  try {
    const bases = [
      ['file', fileBase(root)],
      ['http', `http://127.0.0.1:${server.address().port}/`],
    ];
    for (const [label, base] of bases) {
      for (let i = 0; i < pages.length; i += 1) await checkIndexPage(context, base, i, label);
      await checkChain(context, base, label);
    }
  } catch (e) {
    check(false, `unexpected error: ${e.stack || e}`);
  } finally {
    server.close();
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  check(dialogs === 0, 'no script opened a dialog');
  finish();
})();
