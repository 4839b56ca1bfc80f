#!/usr/bin/env bash
# Installs what Pictora needs, builds it, and builds an album: from the folder given as the first
# argument, or from a copy of the sample pictures in examples/pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF
cmake --build build/release
cli=build/release/app/pictora-cli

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
