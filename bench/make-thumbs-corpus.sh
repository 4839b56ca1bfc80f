#!/usr/bin/env bash
# Makes the thumbnail bench corpus from the photographs that Debian's mate-backgrounds and
# plasma-workspace-wallpapers ship: OUT/big holds 200 pictures of 4000 x 3000, OUT/small 2000 of
# 1155 x 866 (about 1 megapixel), all JPEG at quality 90. The same packages give the same corpus: the
# sources are taken in sorted order and every picture's crop, zoom and mirroring follow from its number.
#
#   bench/make-thumbs-corpus.sh [OUT] [SETS]   (defaults: bench/corpus, "big small")
set -euo pipefail
out=${1:-"$(dirname "$0")/corpus"}
sets=${2:-big small}
jobs=$(nproc)
command -v gm >/dev/null || { echo "GraphicsMagick missing: run bench/install-bench-deps.sh" >&2; exit 1; }

mkdir -p "$out/masters" "$out/big" "$out/small"

# The largest size of every wallpaper, and the MATE photographs.
sources=()
for d in /usr/share/wallpapers/*/contents/images; do
  best=$(ls "$d" | grep -Ei '^[0-9]+x[0-9]+\.(jpg|png)$' | sort -t x -k1,1n | tail -1)
  [[ -n "$best" ]] && sources+=("$d/$best")
done
while IFS= read -r f; do sources+=("$f"); done < <(find /usr/share/backgrounds/mate/nature -iname '*.jpg' | LC_ALL=C sort)
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | LC_ALL=C sort)
n=${#sources[@]}
((n > 0)) || { echo "no source photographs: run bench/install-bench-deps.sh" >&2; exit 1; }
echo "$n source photographs"

# One master per source, covering 4400 x 3300, so every crop below has room to move.
master() {
  local i=$1 src=$2 out=$3
  gm convert "$src" -resize '4400x3300^' -gravity center -crop 4400x3300+0+0 +repage -quality 95 \
    "$out/masters/m$(printf %03d "$i").jpg"
}
export -f master
for i in "${!sources[@]}"; do printf '%s\0%s\0%s\0' "$i" "${sources[$i]}" "$out"; done |
  xargs -0 -n 3 -P "$jobs" bash -c 'master "$@"' _

big() {
  local k=$1 n=$2 out=$3
  local m=$((k % n)) v=$((k / n))
  local x=$(((v * 97) % 400)) y=$(((v * 61) % 300)) flop=""
  ((v % 2)) && flop="-flop"
  gm convert "$out/masters/m$(printf %03d "$m").jpg" -crop "4000x3000+$x+$y" +repage $flop -quality 90 \
    "$out/big/b$(printf %04d "$k").jpg"
}
small() {
  local k=$1 n=$2 out=$3
  local m=$((k % n)) v=$((k / n))
  local w=$((1200 + (v * 37) % 900)) # zoom: the master is brought to this width before the crop
  local h=$((w * 3 / 4))
  local x=$(((v * 53) % (w - 1155 + 1))) y=$(((v * 29) % (h - 866 + 1))) flop=""
  ((v % 2)) && flop="-flop"
  gm convert -size "${w}x${h}" "$out/masters/m$(printf %03d "$m").jpg" -resize "${w}x${h}!" \
    -crop "1155x866+$x+$y" +repage $flop -quality 90 "$out/small/p$(printf %04d "$k").jpg"
}
export -f big small
[[ " $sets " == *" big "* ]] && seq 0 199 | xargs -P "$jobs" -I{} bash -c "big {} $n '$out'"
[[ " $sets " == *" small "* ]] && seq 0 1999 | xargs -P "$jobs" -I{} bash -c "small {} $n '$out'"
rm -rf "$out/masters"
echo "big: $(ls "$out/big" | wc -l) pictures, small: $(ls "$out/small" | wc -l) pictures in $out"
