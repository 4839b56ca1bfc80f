#!/usr/bin/env bash
# Installs the Debian packages that build and run Pictora. Options: --tests adds what the tests need,
# --screenshots what scripts/screenshots.sh needs (a virtual X server and tools that drive and
# photograph the program).
set -euo pipefail

# fonts-dejavu-core: metafile text needs at least one scalable font.
# qt6-translations-l10n: Qt's own dialogs and buttons in Russian while the program speaks Russian.
# qt6-wayland: the desktop program on a Wayland session without X.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libexif-dev fonts-dejavu-core
          qt6-translations-l10n qt6-wayland)
for option in "$@"; do
  case "$option" in
    # desktop-file-utils, appstream: the installed desktop entry and AppStream data are validated.
    --tests) packages+=(libgtest-dev chromium libemf-dev desktop-file-utils appstream) ;;
    --screenshots) packages+=(xvfb xauth xdotool imagemagick) ;;
    *) echo "usage: $0 [--tests] [--screenshots]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
