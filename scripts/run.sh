#!/usr/bin/env bash
# Installs what Pictora needs and builds it. With a display (DISPLAY or WAYLAND_DISPLAY set) it starts
# the desktop program; without one it builds an album with pictora-cli: from the folder given as the
# first argument, or from a copy of the sample pictures in examples/pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF
cmake --build build/release
cli=build/release/app/pictora-cli
gui=build/release/app/pictora

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  # Started from the folder given, the album file dialogs begin there.
  program="$PWD/$gui"
  if [[ -n "${1:-}" ]]; then cd "$1"; fi
  exec "$program"
fi

folder="${1:-}"
if [[ -z "$folder" ]]; then
  folder=build/sample-album
  rm -rf "$folder"
  mkdir -p "$folder"
  cp examples/pictures/* "$folder"/
fi
"$cli" new "$folder" --cols 3 --rows 2 --header "Pictora sample album" --names-as-comments \
  --save "$folder/album.alb"
echo "== The album file:"
"$cli" show "$folder/album.alb" | head -n 20
echo
echo "== No display here, so the desktop program was not started. On a desktop, run"
echo "   $gui"
echo "   (or: bash scripts/run.sh again from a terminal of the desktop session; to install it with its"
echo "   menu entry: cmake --install build/release --prefix ~/.local)"
