#!/usr/bin/env bash
# Saves PNGs of the layout editor (thumbnails placed) and of the wait window (bar part-way), in English
# and Russian, into docs/screenshots (or the folder given). Needs xvfb-run when there is no display.
# Besides the plain pictures: a dark Fusion palette ("-dark") and a screen of twice the density ("-2x").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs/screenshots}"
cmake --build "$build" --target pictora-editor-screenshots
run() {
  if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    env "$@" "$build/app/pictora-editor-screenshots" "$out"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" env "$@" "$build/app/pictora-editor-screenshots" "$out"
  fi
}
run
run PICTORA_DARK=1
run QT_SCALE_FACTOR=2
