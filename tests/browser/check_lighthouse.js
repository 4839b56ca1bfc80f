// Lighthouse 12 on an album's pages, served over HTTP, on a phone and on a desktop (Lighthouse's own
// presets, Chromium from PICTORA_CHROMIUM or /usr/bin/chromium).
// Usage: node check_lighthouse.js MANIFEST.json            the checks: every page scores 100 in
//                                                          accessibility, best practices and SEO
//        node check_lighthouse.js --scores MANIFEST.json   prints every category's score as JSON lines
//                                                          (performance too), for bench/run-pages.sh
// The manifest names the album folder ("root") and its pages ("pages": label and file). Performance is
// a measure of speed, so only the bench prints it; the checks leave it out.
'use strict';

const fs = require('fs');
const path = require('path');
const { execFile } = require('child_process');
const { serve } = require('./chromium');
const { check, finish } = require('./report');

const scoresOnly = process.argv[2] === '--scores';
const manifest = JSON.parse(fs.readFileSync(process.argv[scoresOnly ? 3 : 2], 'utf8'));
const cli = path.join(path.dirname(require.resolve('lighthouse/package.json')), 'cli', 'index.js');
const chromium = process.env.PICTORA_CHROMIUM || '/usr/bin/chromium';
const judged = ['accessibility', 'best-practices', 'seo'];
const categories = scoresOnly ? ['performance', ...judged] : judged;

// One Lighthouse run; its report as an object.
function lighthouse(url, preset) {
  const args = [cli, url, '--quiet', '--output=json', '--output-path=stdout',
                `--only-categories=${categories.join(',')}`,
                '--chrome-flags=--headless=new --no-sandbox --disable-gpu'];
  if (preset === 'desktop') args.push('--preset=desktop');
  return new Promise((resolve, reject) => {
    execFile(process.execPath, args, { env: { ...process.env, CHROME_PATH: chromium }, maxBuffer: 64 << 20,
                                       timeout: 180000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`lighthouse ${url} (${preset}): ${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

(async () => {
  const server = await serve(manifest.root);
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    for (const target of manifest.pages) {
      const url = base + target.file.split('/').map(encodeURIComponent).join('/');
      for (const preset of ['mobile', 'desktop']) {
        const report = await lighthouse(url, preset);
        const scores = Object.fromEntries(categories.map((c) => [c, Math.round(report.categories[c].score * 100)]));
        if (scoresOnly) {
          console.log(JSON.stringify({ label: target.label, preset, ...scores }));
          continue;
        }
        for (const c of judged) {
          // What fell short, so that a failure says why.
          const missed = report.categories[c].auditRefs.map((r) => report.audits[r.id])
            .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode === 'binary').map((a) => a.id);
          check(scores[c] === 100, `${target.label} (${preset}): Lighthouse ${c} ${scores[c]} ${missed.join(' ')}`);
        }
      }
    }
  } finally {
    server.close();
  }
  if (!scoresOnly) finish();
})().catch((e) => {
  console.log(`FAIL ${e.stack || e}`);
  process.exit(1);
});
