#!/usr/bin/env bash
# How faithful the thumbnails are: each tool's thumbnail of the first COUNT photographs of the bench
# corpus (box 150) against a Lanczos reduction of the fully decoded photograph to the same size, made by
# ImageMagick both in sRGB and in linear light. Prints the mean and the lowest PSNR per tool; higher is
# closer to the reference. Also keeps, in KEEP if given, a 4x crop of every tool's thumbnail of the
# first photograph beside the reference, for looking at sharpness and halos.
#
# At quality 90 every tool, ours too, stores colour at full resolution (4:4:4). The ceiling row is the
# reference itself written that way at quality 90: no thumbnail written so can score higher.
#
#   bench/thumbs-quality.sh [CORPUS] [COUNT] [BUILD] [KEEP]   (defaults: bench/corpus/big, 19, build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${1:-$here/corpus/big}" && pwd)
count=${2:-19}
build=$(cd "${3:-$here/../build}" && pwd)
keep=${4:-}
driver="$build/bench/bench_thumbs"
[[ -x "$driver" ]] || { echo "build first: $driver is missing" >&2; exit 1; }
for t in gm vipsthumbnail /usr/bin/convert /usr/bin/compare /usr/bin/identify; do
  command -v "$t" >/dev/null || { echo "$t missing: run bench/install-bench-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d /tmp/pictora-quality.XXXXXX)
trap 'rm -rf "$work"' EXIT
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1

mapfile -t files < <(find "$corpus" -maxdepth 1 -type f -iname '*.jpg' | LC_ALL=C sort | head -n "$count")
((${#files[@]} > 0)) || { echo "no photographs in $corpus: run bench/make-thumbs-corpus.sh" >&2; exit 1; }

tools=(pictora vips gm im ceiling)
for t in "${tools[@]}"; do mkdir -p "$work/$t"; done
"$driver" thumb 150 "$work/pictora" "${files[@]}"
vipsthumbnail -s 150x150 -o "$work/vips/%s.jpg[Q=90]" "${files[@]}"
for f in "${files[@]}"; do
  n=$(basename "$f")
  gm convert -size 300x300 "$f" -thumbnail 150x150 -quality 90 "$work/gm/$n"
  /usr/bin/convert -define jpeg:size=300x300 "$f" -thumbnail 150x150 -quality 90 "$work/im/$n"
  size=$(/usr/bin/identify -format '%wx%h' "$work/pictora/$n")
  /usr/bin/convert "$f" -filter Lanczos -resize "$size!" -quality 90 -sampling-factor 1x1 "$work/ceiling/$n"
done

# PSNR of a thumbnail against the reference of its own size ("inf" when equal counts as 99 dB).
psnr() {
  local v
  v=$(/usr/bin/compare -metric PSNR "$1" "$2" null: 2>&1 || true)
  [[ "$v" == inf* ]] && v=99
  echo "${v%% *}"
}

for t in "${tools[@]}"; do : >"$work/$t.psnr"; done
for f in "${files[@]}"; do
  n=$(basename "$f" .jpg)
  for t in "${tools[@]}"; do
    thumb="$work/$t/$n.jpg"
    [[ -f "$thumb" ]] || { echo "$t made no thumbnail of $n" >&2; exit 1; }
    size=$(/usr/bin/identify -format '%wx%h' "$thumb")
    ref="$work/ref-$n-$size.png" lin="$work/lin-$n-$size.png"
    [[ -f "$ref" ]] || /usr/bin/convert "$f" -filter Lanczos -resize "$size!" "$ref"
    [[ -f "$lin" ]] || /usr/bin/convert "$f" -colorspace RGB -filter Lanczos -resize "$size!" -colorspace sRGB "$lin"
    echo "$(psnr "$thumb" "$ref") $(psnr "$thumb" "$lin")" >>"$work/$t.psnr"
  done
done

echo "== ${#files[@]} photographs of $corpus, box 150: PSNR in dB against Lanczos of the full picture"
printf '%-26s %12s %12s %12s %12s\n' "" "sRGB mean" "sRGB min" "linear mean" "linear min"
for t in "${tools[@]}"; do
  case $t in
  pictora) desc="pictora" ;;
  vips) desc="vipsthumbnail" ;;
  gm) desc="GraphicsMagick -thumbnail" ;;
  im) desc="ImageMagick -thumbnail" ;;
  ceiling) desc="reference written 4:4:4" ;;
  esac
  awk -v d="$desc" 'NR == 1 {m1 = $1; m2 = $2} {s1 += $1; s2 += $2; if ($1 < m1) m1 = $1; if ($2 < m2) m2 = $2}
    END {printf "%-26s %12.2f %12.2f %12.2f %12.2f\n", d, s1 / NR, m1, s2 / NR, m2}' "$work/$t.psnr"
done

if [[ -n "$keep" ]]; then
  mkdir -p "$keep"
  n=$(basename "${files[0]}" .jpg)
  size=$(/usr/bin/identify -format '%wx%h' "$work/pictora/$n.jpg")
  for t in ref pictora vips gm; do
    src="$work/$t/$n.jpg"
    [[ $t == ref ]] && src="$work/ref-$n-$size.png"
    /usr/bin/convert "$src" -filter point -resize 400% -gravity center -crop 320x240+0+0 +repage \
      -gravity north -background white -splice 0x16 -annotate +0+1 "$t" "$keep/crop-$t.png"
  done
  /usr/bin/convert "$keep"/crop-ref.png "$keep"/crop-pictora.png "$keep"/crop-vips.png "$keep"/crop-gm.png \
    +append "$keep/crops.png"
  echo "crops of $n in $keep/crops.png"
fi
