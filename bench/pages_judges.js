// The Nu HTML checker's errors and axe-core's violations (any impact) of pages served from a folder,
// one JSON line per page: {label, nu, axe}. Usage: node bench/pages_judges.js ROOT LABEL=FILE...
// (needs tests/browser's node packages and a Java runtime)
'use strict';

const path = require('path');
const { execFileSync } = require('child_process');
const modules = path.join(__dirname, '../tests/browser/node_modules');
const { launch, serve } = require(path.join(__dirname, '../tests/browser/chromium'));

const [root, ...targets] = process.argv.slice(2);
const vnu = path.join(modules, 'vnu-jar/build/dist/vnu.jar');
const axe = path.join(modules, 'axe-core/axe.min.js');

function nuErrors(file) {
  let out;
  try {
    out = execFileSync('java', ['-jar', vnu, '--errors-only', '--format', 'json', file],
                       { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    out = e.stderr || '';
  }
  return out.trim() ? JSON.parse(out.slice(out.indexOf('{'))).messages.filter((m) => m.type === 'error').length : 0;
}

(async () => {
  const server = await serve(root);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  for (const t of targets) {
    const [label, file] = t.split(/=(.*)/s);
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(base + file.split('/').map(encodeURIComponent).join('/'), { waitUntil: 'load' });
    await page.addScriptTag({ path: axe });
    const result = await page.evaluate(() => window.axe.run(document));
    console.log(JSON.stringify({ label, nu: nuErrors(path.join(root, file)), axe: result.violations.length }));
    await context.close();
  }
  await browser.close();
  server.close();
})();
