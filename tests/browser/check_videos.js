// Opens the picture pages of an album's clips in Chromium, from the disk and from a server, and checks
// that each one's video plays: its metadata loads (readyState), its length is the clip's, it is shown
// the right way up (portrait or landscape), and it plays on (current time moves, enough data).
// Usage: node check_videos.js MANIFEST.json
// The manifest names the album folder and each clip's page with its length in seconds and whether it
// is portrait.
'use strict';

const fs = require('fs');
const { launch, serve, fileBase } = require('./chromium');
const { check, finish } = require('./report');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));

(async () => {
  const browser = await launch();
  const server = await serve(manifest.root);
  const bases = [fileBase(manifest.root), `http://127.0.0.1:${server.address().port}/`];
  try {
    for (const base of bases) {
      const page = await browser.newPage();
      for (const clip of manifest.clips) {
        const where = `${clip.page} (${base.startsWith('http') ? 'server' : 'disk'})`;
        await page.goto(base + encodeURIComponent(clip.page), { timeout: 30000 });
        const seen = await page.evaluate(async () => {
          const v = document.querySelector('video');
          if (!v) return null;
          const until = (test) => new Promise((resolve) => {
            const t0 = Date.now();
            const poll = () => (test() || Date.now() - t0 > 15000 ? resolve() : setTimeout(poll, 50));
            poll();
          });
          await until(() => v.readyState >= 1 || v.error);
          const metadata = { readyState: v.readyState, duration: v.duration, w: v.videoWidth, h: v.videoHeight,
                             error: v.error ? v.error.code : 0 };
          v.muted = true;
          let played = false;
          try {
            // A clip the browser cannot play may leave play() pending for good: it gets as long as the rest.
            await Promise.race([v.play(), new Promise((resolve) => setTimeout(resolve, 15000))]);
            await until(() => v.currentTime > 0.3 || v.error);
            played = v.currentTime > 0.3 && v.readyState >= 2;
            v.pause();
          } catch (e) {
            played = false;
          }
          return { ...metadata, played };
        });
        check(seen !== null, `${where}: has a video`);
        if (!seen) continue;
        check(seen.error === 0 && seen.readyState >= 1, `${where}: metadata loads (readyState ${seen.readyState}, error ${seen.error})`);
        check(Math.abs(seen.duration - clip.seconds) < 0.3, `${where}: plays ${seen.duration} s of ${clip.seconds}`);
        check(seen.w > 0 && (seen.w < seen.h) === clip.portrait,
              `${where}: shown ${seen.w} x ${seen.h}, ${clip.portrait ? 'portrait' : 'landscape'}`);
        check(seen.played, `${where}: plays`);
      }
      await page.close();
    }
  } finally {
    server.close();
    await browser.close();
  }
  finish();
})();
