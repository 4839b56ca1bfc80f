// Loads one index page in Chromium RUNS times (a fresh browser context each time, 1280 x 800) and prints
// the medians of first paint, first contentful paint and the load event (ms after navigation start), and
// of the requests made until the page has been quiet for a second.
// Usage: node bench/viewer_index.js URL RUNS LABEL    (needs tests/browser's node packages)
'use strict';

const path = require('path');
const { launch } = require(path.join(__dirname, '../tests/browser/chromium'));

const [url, runsText, label] = process.argv.slice(2);
const runs = Number(runsText || 5);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor((s.length - 1) / 2)];
};

(async () => {
  const browser = await launch();
  const fp = [];
  const fcp = [];
  const load = [];
  const requests = [];
  for (let i = 0; i < runs; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    let count = 0;
    context.on('request', () => { count += 1; });
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForTimeout(1000);
    const t = await page.evaluate(() => {
      const paint = (n) => (performance.getEntriesByName(n)[0] || { startTime: NaN }).startTime;
      const nav = performance.getEntriesByType('navigation')[0];
      return { fp: paint('first-paint'), fcp: paint('first-contentful-paint'), load: nav.loadEventStart };
    });
    fp.push(t.fp);
    fcp.push(t.fcp);
    load.push(t.load);
    requests.push(count);
    await context.close();
  }
  await browser.close();
  console.log(`${label}\tfirst paint ${median(fp).toFixed(1)} ms\tfirst contentful paint ${median(fcp).toFixed(1)} ms` +
              `\tload ${median(load).toFixed(1)} ms\trequests ${median(requests)}`);
  console.log(JSON.stringify({ label, fp: median(fp), fcp: median(fcp), load: median(load), requests: median(requests) }));
})();
