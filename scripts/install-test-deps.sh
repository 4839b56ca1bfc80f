#!/usr/bin/env bash
# Test-only dependencies besides Debian's: the pinned node packages (tests/browser/package-lock.json)
# that drive Chromium in the browser checks of generated albums and judge their pages (the Nu HTML
# checker, on Debian's Java runtime, axe-core and Lighthouse), and the S3-compatible server of the
# upload tests (tests/s3/package-lock.json). The pinned version runs on the
# Node.js of Debian 12 (18) as well as on newer ones.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
# The Nu HTML checker (vnu-jar) runs on Java.
if ! command -v java >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends default-jre-headless
fi
# The download-all ZIP is opened by unzip, 7-Zip and Python's zipfile.
if ! command -v unzip >/dev/null 2>&1 || ! command -v 7z >/dev/null 2>&1 || ! command -v python3 >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends unzip p7zip-full python3
fi
# The video tests make their clips with FFmpeg's command line (the program itself never runs it).
if ! command -v ffmpeg >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ffmpeg
fi
if [[ ! -d tests/browser/node_modules/playwright-core || ! -d tests/browser/node_modules/vnu-jar ||
      ! -d tests/browser/node_modules/axe-core || ! -d tests/browser/node_modules/lighthouse ]]; then
  npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
fi
if [[ ! -d tests/s3/node_modules/s3rver ]]; then
  npm ci --prefix tests/s3 --no-audit --no-fund --loglevel=error
fi
# The ffmpeg command line makes the tests' clips (a Motion Photo's appended MP4, a Live Photo's MOV
# with Apple's content identifier); the program itself never runs it.
if ! command -v ffmpeg >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ffmpeg
fi
