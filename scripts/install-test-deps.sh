#!/usr/bin/env bash
# Test-only dependencies besides Debian's: the pinned node packages (tests/browser/package-lock.json)
# that drive Chromium in the browser checks of generated albums, and the S3-compatible server of the
# upload tests (tests/s3/package-lock.json). The pinned version runs on the
# Node.js of Debian 12 (18) as well as on newer ones.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
if [[ ! -d tests/browser/node_modules/playwright-core ]]; then
  npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
fi
if [[ ! -d tests/s3/node_modules/s3rver ]]; then
  npm ci --prefix tests/s3 --no-audit --no-fund --loglevel=error
fi
