#!/usr/bin/env bash
# The judges of pages no one here wrote, on an album of 24 photos of 2400 x 1600 with every option on
# (web copies, 2x thumbnails, phone fit, the viewer, captions as names), served by a plain local HTTP
# server, classic pages side by side with pages for today's browsers: on the first index page and a
# picture page, Lighthouse 12 (performance, accessibility, best practices, SEO) on a phone and on a
# desktop, the Nu HTML checker's errors and axe-core's violations; and the album's bytes.
#
#   bench/run-pages.sh
#
# Needs: pictora-cli (a Release build in build/release, or PICTORA_CLI), Chromium (/usr/bin/chromium or
# PICTORA_CHROMIUM), ImageMagick (bench/install-bench-deps.sh), a Java runtime, node and tests/browser's
# packages (scripts/install-test-deps.sh). Lighthouse's performance moves with the machine's load: run it
# on a quiet machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${PICTORA_CLI:-"$here/../build/release/app/pictora-cli"}
[[ -x "$cli" ]] || { echo "build pictora first: scripts/run.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-pages-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/pictures"
for i in $(seq -w 1 24); do
  convert -size 2400x1600 -seed "$i" plasma:fractal -quality 90 "$work/pictures/photo $i.jpg"
done
for kind in classic modern; do
  cp -r "$work/pictures" "$work/$kind"
  flags=(--lang en --pages 2 --cols 4 --rows 3 --header "Summer by the sea" --names-as-comments
         --web-size 1600 --hidpi --fit-phones --viewer)
  [[ $kind == modern ]] && flags+=(--modern-pages)
  "$cli" new "$work/$kind" "${flags[@]}" >/dev/null
  picture=$(cd "$work/$kind" && ls 1_*.htm | head -1)
  printf '{"root": "%s", "pages": [{"label": "index", "file": "index.htm"}, {"label": "picture", "file": "%s"}]}\n' \
    "$work/$kind" "$picture" > "$work/$kind.json"
  node "$here/../tests/browser/check_lighthouse.js" --scores "$work/$kind.json" > "$work/$kind-lighthouse.txt"
  node "$here/pages_judges.js" "$work/$kind" "index=index.htm" "picture=$picture" > "$work/$kind-judges.txt"
  du -sb "$work/$kind" | cut -f1 > "$work/$kind-bytes.txt"
done

python3 - "$work" <<'PY'
import json, sys
w = sys.argv[1]
def lines(name):
    return [json.loads(l) for l in open(f"{w}/{name}").read().splitlines() if l.strip()]
rows = {}
for kind in ("classic", "modern"):
    for r in lines(f"{kind}-lighthouse.txt"):
        rows.setdefault((r["label"], r["preset"]), {})[kind] = r
    for r in lines(f"{kind}-judges.txt"):
        rows.setdefault((r["label"], "judges"), {})[kind] = r
print(f"{'page':<9}{'':<9}{'classic':>28}{'modern':>28}")
for (label, preset), by in rows.items():
    if preset == "judges":
        cell = lambda r: f"Nu errors {r['nu']:>3}, axe {r['axe']:>2}"
    else:
        cell = lambda r: f"{r['performance']:>3} {r['accessibility']:>3} {r['best-practices']:>3} {r['seo']:>3}"
    print(f"{label:<9}{preset:<9}{cell(by['classic']):>28}{cell(by['modern']):>28}")
print("(Lighthouse columns: performance, accessibility, best practices, SEO)")
for kind in ("classic", "modern"):
    print(f"{kind} album: {int(open(f'{w}/{kind}-bytes.txt').read()) / 1e6:.1f} MB")
PY
