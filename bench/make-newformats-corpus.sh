#!/usr/bin/env bash
# Makes the newer-format sets of the thumbnail bench from the 200 photographs of OUT/big (made first by
# bench/make-thumbs-corpus.sh), each picture under its own number:
#   heic-thumb  200 HEIC of 4000 x 3000 with a 320-pixel thumbnail image inside, as phones write them
#   heic        the same pictures without the thumbnail image
#   webp        200 lossy WebP (cwebp -q 80)
#   png         50 PNG (the first 50 photographs: a 12-megapixel PNG is 2 to 30 MB, and 50 of them
#               time the reader well enough)
# HEIC is x265 at quality 50 with its ultrafast preset, 0.22 bits a pixel on average: libheif's default
# preset takes five times the CPU (about 6 s a picture), too long for 400 pictures on a small machine.
# Both readers compared decode the same files, so the ratios hold; a phone's HEIC carries about five
# times the bits and costs the decoder more. The tools are deterministic, so the same photographs give
# the same sets. A file is written under a temporary name and renamed, and files already there are kept:
# an interrupted run goes on where it stopped.
#
#   bench/make-newformats-corpus.sh [OUT] [SETS]   (defaults: bench/corpus, "heic-thumb webp png heic")
set -euo pipefail
out=${1:-"$(dirname "$0")/corpus"}
sets=${2:-heic-thumb webp png heic}
jobs=$(nproc)
for t in heif-enc cwebp vips; do
  command -v "$t" >/dev/null || { echo "$t missing: run bench/install-bench-deps.sh" >&2; exit 1; }
done
mapfile -t photos < <(find "$out/big" -maxdepth 1 -name 'b*.jpg' | LC_ALL=C sort)
((${#photos[@]} == 200)) || { echo "$out/big must hold 200 photographs: run bench/make-thumbs-corpus.sh" >&2; exit 1; }

# One picture of one set: SET SOURCE DIR.
make_one() {
  local set=$1 src=$2 dir=$3
  local base
  base=$(basename "$src" .jpg)
  local ext=${set%-thumb}
  local dst="$dir/$base.$ext" tmp="$dir/.$base.tmp.$ext"
  [[ -s "$dst" ]] && return 0
  case $set in
  heic-thumb) heif-enc -q 50 -p preset=ultrafast -t 320 -o "$tmp" "$src" >/dev/null ;;
  heic) heif-enc -q 50 -p preset=ultrafast -o "$tmp" "$src" >/dev/null ;;
  webp) cwebp -quiet -q 80 "$src" -o "$tmp" ;;
  png) vips copy "$src" "${tmp}[compression=6,strip]" ;;
  esac
  mv "$tmp" "$dst"
}
export -f make_one

for set in $sets; do
  [[ " heic-thumb heic webp png " == *" $set "* ]] || { echo "unknown set $set" >&2; exit 1; }
  dir="$out/$set"
  mkdir -p "$dir"
  rm -f "$dir"/.*.tmp.*
  count=200
  [[ $set == png ]] && count=50
  start=$(date +%s)
  printf '%s\n' "${photos[@]:0:count}" | xargs -P "$jobs" -I{} bash -c "make_one '$set' '{}' '$dir'"
  echo "$set: $(find "$dir" -maxdepth 1 -type f ! -name '.*' | wc -l) pictures, $(du -sh "$dir" | cut -f1)," \
    "$(($(date +%s) - start)) s"
done
