// How long a private album takes from the password to its first index page, pictures drawn, in
// Chromium, from the disk and from a server on this machine (median of five unlocks each, every one in
// a fresh context).
// Usage: node bench/private_unlock.js SITE PAGE PASSWORD
'use strict';

const path = require('path');
const { launch, serve, fileBase } = require(path.join(__dirname, '../tests/browser/chromium'));

const [root, first, password] = process.argv.slice(2);

async function unlockTimes(browser, base) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(base + encodeURIComponent(first));
    await page.fill('#password', password);
    // Timed in the page, from the password's submission to the first page shown with its pictures
    // drawn: the automation's own click (100 to 600 ms here) is no part of opening the album.
    await page.evaluate(() => {
      document.getElementById('unlock').addEventListener('submit', () => { window.benchFrom = performance.now(); },
                                                         true);
      new MutationObserver(() => {
        if (document.documentElement.hasAttribute('data-pictora-shown') && !window.benchTo) {
          window.benchTo = performance.now();
        }
      }).observe(document.documentElement, { attributes: true });
    });
    await page.click('#open');
    await page.waitForFunction(() => window.benchTo, null, { timeout: 60000 });
    times.push(Math.round(await page.evaluate(() => window.benchTo - window.benchFrom)));
    await context.close();
  }
  return times.sort((a, b) => a - b)[2];
}

(async () => {
  const browser = await launch();
  try {
    console.log(`unlock to the first page, file://: ${await unlockTimes(browser, fileBase(root))} ms`);
    const server = await serve(root);
    try {
      const base = `http://127.0.0.1:${server.address().port}/`;
      console.log(`unlock to the first page, http on this machine: ${await unlockTimes(browser, base)} ms`);
    } finally {
      server.close();
    }
  } finally {
    await browser.close();
  }
})().then(() => process.exit(0), (e) => {
  // Exits at once: a connection the server keeps alive would hold the process open.
  console.error(e);
  process.exit(1);
});
