#!/usr/bin/env bash
# Installs what the tests need, builds everything, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
bash scripts/install-test-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORA_BUILD_TESTS=ON
cmake --build build/test
cd build/test
ctest --output-on-failure --timeout 600 -j2
