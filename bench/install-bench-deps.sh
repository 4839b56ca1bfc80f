#!/usr/bin/env bash
# Installs what the benches need beyond the build: the tools they are compared with (lftp for publishing), the
# photographs its corpus is made from, GNU time for peak memory, and rsvg-convert, the reference of
# bench/metafile-fidelity.sh, and for bench/colour-quality.sh Little CMS's jpgicc and the colour
# profiles of colord-data (with --album also the album makers of bench/run-album.sh); heif-enc and
# cwebp make the HEIC, AVIF and WebP corpora from the photographs; ffmpeg makes the video clips of
# bench/run-videos.sh, whose posters are timed against ffmpegthumbnailer and copies against ffmpeg.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
packages=(lftp graphicsmagick imagemagick libvips-tools librsvg2-bin mate-backgrounds plasma-workspace-wallpapers time
  libheif-examples webp
  liblcms2-utils colord-data
  ffmpeg ffmpegthumbnailer)
# --album: the static album makers that bench/run-album.sh compares with.
[[ "${1:-}" == "--album" ]] && packages+=(lazygal llgal fgallery)
apt-get install -y -qq --no-install-recommends "${packages[@]}"
