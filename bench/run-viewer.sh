#!/usr/bin/env bash
# An index page of 1990 pictures (one page, 100 rows of 20 cells of 150 px: thumbnails of 140 x 105;
# a folder may hold 2000 entries, its thumbnail folder among them) made by pictora-cli
# with and without the viewer for keyboards and phones, loaded in Chromium from a disk and from a local
# server: medians of first paint, first contentful paint and the load event, and the requests made, over
# RUNS loads each; then the ratios of the page with the viewer to the page without.
#
#   bench/run-viewer.sh [RUNS]    (default 7)
#
# Needs: pictora-cli (a Release build in build/release, or PICTORA_CLI), Chromium (/usr/bin/chromium or
# PICTORA_CHROMIUM), ImageMagick (bench/install-bench-deps.sh), node and tests/browser's packages
# (scripts/install-test-deps.sh), python3 for the local server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-7}
cli=${PICTORA_CLI:-"$here/../build/release/app/pictora-cli"}
[[ -x "$cli" ]] || { echo "build pictora first: scripts/run.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-viewer-bench.XXXXXX)
server=
trap '[[ -n "$server" ]] && kill "$server"; rm -rf "$work"' EXIT

# 1990 photographs of 800 x 600 (one made, copied under 1990 names: the thumbnails are made of each).
mkdir -p "$work/pictures"
convert -size 800x600 plasma:fractal -quality 85 "$work/pictures/p0000.jpg"
for i in $(seq 1 1989); do cp "$work/pictures/p0000.jpg" "$work/pictures/p$(printf %04d "$i").jpg"; done

for kind in plain viewer; do
  cp -r "$work/pictures" "$work/$kind"
  flags=(--pages 1 --width 3000 --cols 20 --rows 100 --lang en)
  [[ $kind == viewer ]] && flags+=(--viewer)
  "$cli" new "$work/$kind" "${flags[@]}" >/dev/null
done

port=$((20000 + RANDOM % 20000))
(cd "$work" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
sleep 1

for kind in plain viewer; do
  node "$here/viewer_index.js" "file://$work/$kind/index.htm" "$runs" "$kind file" | tee "$work/$kind-file.json"
  node "$here/viewer_index.js" "http://127.0.0.1:$port/$kind/index.htm" "$runs" "$kind http" | tee "$work/$kind-http.json"
done

python3 - "$work" <<'PY'
import json, sys
w = sys.argv[1]
def last(name):
    return json.loads(open(f"{w}/{name}.json").read().strip().splitlines()[-1])
for where in ("file", "http"):
    p, v = last(f"plain-{where}"), last(f"viewer-{where}")
    print(f"{where}: viewer / plain  first paint {v['fp'] / p['fp']:.2f}  load {v['load'] / p['load']:.2f}  "
          f"requests {v['requests']} / {p['requests']} = {v['requests'] / p['requests']:.3f}")
PY
