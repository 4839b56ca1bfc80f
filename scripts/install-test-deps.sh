#!/bin/bash
# Test-only dependencies: the pinned node packages (tests/browser/package-lock.json) that drive
# Chromium in the browser checks of generated albums. Node.js 20 or newer must be on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
npm ci --prefix tests/browser --no-audit --no-fund
