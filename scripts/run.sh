#!/usr/bin/env bash
# Installs what Pictora needs, builds it, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF
cmake --build build/release

cli=build/release/app/pictora-cli
echo "== The example album (examples/sample.alb):"
"$cli" show examples/sample.alb
echo "== The example design template (examples/sample.ptm):"
"$cli" show examples/sample.ptm
