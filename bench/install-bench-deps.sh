#!/usr/bin/env bash
# Installs what the benches need beyond the build: the tools they are compared with (lftp for publishing), the
# photographs its corpus is made from, GNU time for peak memory, and rsvg-convert, the reference of
# bench/metafile-fidelity.sh, and for bench/colour-quality.sh Little CMS's jpgicc and the colour
# profiles of colord-data (with --album also the album makers of bench/run-album.sh); heif-enc and
# cwebp make the HEIC, AVIF and WebP corpora from the photographs; ffmpeg makes the video clips of
# bench/run-videos.sh, whose posters are timed against ffmpegthumbnailer and copies against ffmpeg. With
# --tree, thumbsup, the npm registry's static gallery maker that bench/run-tree.sh compares with
# (PEER=thumbsup), goes into bench/peer, with what it runs (exiftool, GraphicsMagick, ffmpeg) and what
# its SQLite module is compiled with.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
packages=(lftp graphicsmagick imagemagick libvips-tools librsvg2-bin mate-backgrounds plasma-workspace-wallpapers time
  libheif-examples webp
  liblcms2-utils colord-data
  ffmpeg ffmpegthumbnailer)
tree=false
for arg in "$@"; do
  case $arg in
    # The static album makers that bench/run-album.sh compares with.
    --album) packages+=(lazygal llgal fgallery) ;;
    --tree)
      tree=true
      packages+=(nodejs npm libimage-exiftool-perl ffmpeg python3 make g++)
      ;;
  esac
done
apt-get install -y -qq --no-install-recommends "${packages[@]}"
if $tree; then
  # Its SQLite module has no prebuilt binary to fetch here: it is compiled against the system's Node headers.
  here=$(cd "$(dirname "$0")" && pwd)
  npm_config_nodedir=/usr npm install --prefix "$here/peer" --no-audit --no-fund thumbsup@2.18.0
fi
