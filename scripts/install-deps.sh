#!/usr/bin/env bash
# Installs the Debian packages that build and run Pictora (and, with --tests, those its tests need).
set -euo pipefail

# fonts-dejavu-core: metafile text needs at least one scalable font.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libexif-dev fonts-dejavu-core)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev chromium libemf-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
