#!/usr/bin/env bash
# Saves a picture of every settings dialog in Russian and in English into docs/screenshots (or the
# folder given), drawn on a virtual X display. Needs xvfb (xvfb-run) and a configured build folder.
# With a second folder given, the same pictures in a dark Fusion palette go there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs/screenshots}"
cmake --build "$build" --target dialog_screenshots >/dev/null
dark="${2:-}"
for lang in ru en; do
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" env QT_QPA_PLATFORM=xcb \
    "$build/tests/dialog_screenshots" "$lang" "$out"
  if [[ -n "$dark" ]]; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" env QT_QPA_PLATFORM=xcb PICTORA_DARK=1 \
      "$build/tests/dialog_screenshots" "$lang" "$dark"
  fi
done
echo "dialog pictures in $out"
