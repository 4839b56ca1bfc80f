#!/usr/bin/env bash
# How faithful thumbnails and web-sized copies of wide-gamut photographs are. The first 4 x COUNT
# photographs of the bench corpus are converted by Little CMS (jpgicc, relative colorimetric) into
# Adobe RGB, Display P3, ProPhoto RGB and Wide Gamut RGB, COUNT each, with the profile embedded, as
# cameras, phones and raw converters write them. Each is then measured against the colour-managed
# reduction of the full photograph: ImageMagick converting it to sRGB through its profile (relative
# colorimetric, black point compensation) and reducing it with Lanczos to the same size. Prints
# PSNR (mean and lowest) per kind, for ours, for the reference itself written as we write (the
# ceiling), and for the photograph reduced with its profile ignored (what pictures looked like
# before profiles were read).
#
#   bench/colour-quality.sh [CORPUS] [COUNT] [BUILD] [LONG]   (defaults: bench/corpus/big, 5, build, 1600)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${1:-$here/corpus/big}" && pwd)
count=${2:-5}
build=$(cd "${3:-$here/../build}" && pwd)
long=${4:-1600}
driver="$build/bench/bench_thumbs"
[[ -x "$driver" ]] || { echo "build first: $driver is missing" >&2; exit 1; }
icc=/usr/share/color/icc/colord
for t in jpgicc /usr/bin/convert /usr/bin/compare /usr/bin/identify; do
  command -v "$t" >/dev/null || { echo "$t missing: run bench/install-bench-deps.sh" >&2; exit 1; }
done
[[ -f "$icc/AdobeRGB1998.icc" ]] || { echo "$icc missing: run bench/install-bench-deps.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-colour.XXXXXX)
trap 'rm -rf "$work"' EXIT
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

"$driver" p3-profile "$work/p3.icc"
declare -A profiles=([adobe]="$icc/AdobeRGB1998.icc" [p3]="$work/p3.icc" [prophoto]="$icc/ProPhotoRGB.icc"
  [widegamut]="$icc/WideGamutRGB.icc")
kinds=(adobe p3 prophoto widegamut)
mapfile -t sources < <(find "$corpus" -maxdepth 1 -type f -iname '*.jpg' | LC_ALL=C sort | head -n $((4 * count)))
((${#sources[@]} == 4 * count)) || { echo "not enough photographs in $corpus" >&2; exit 1; }

mkdir -p "$work/wide" "$work/thumb" "$work/copy"
files=()
for i in "${!sources[@]}"; do
  kind=${kinds[$((i / count))]}
  out="$work/wide/$kind-$(basename "${sources[$i]}")"
  jpgicc -t1 -b -e -q95 -o"${profiles[$kind]}" "${sources[$i]}" "$out" 2>/dev/null # its banner goes to stderr
  files+=("$out")
done
"$driver" thumb 150 "$work/thumb" "${files[@]}"
"$driver" copy "$long" "$work/copy" "${files[@]}"

psnr() {
  local v
  v=$(/usr/bin/compare -metric PSNR "$1" "$2" null: 2>&1 || true)
  [[ "$v" == inf* ]] && v=99
  echo "${v%% *}"
}

: >"$work/results"
for f in "${files[@]}"; do
  n=$(basename "$f" .jpg)
  kind=${n%%-*}
  for what in thumb copy; do
    ours="$work/$what/$n.jpg"
    size=$(/usr/bin/identify -format '%wx%h' "$ours")
    ref="$work/ref-$what-$n.png"
    /usr/bin/convert "$f" -intent Relative -black-point-compensation -profile "$icc/sRGB.icc" \
      -filter Lanczos -resize "$size!" "$ref"
    sampling=1x1 quality=90
    [[ $what == copy ]] && sampling=2x2 quality=85
    /usr/bin/convert "$ref" -quality $quality -sampling-factor $sampling "$work/ceiling-$what-$n.jpg"
    /usr/bin/convert "$f" +profile '*' -filter Lanczos -resize "$size!" -quality $quality \
      -sampling-factor $sampling "$work/ignored-$what-$n.jpg"
    echo "$kind $what $(psnr "$ours" "$ref") $(psnr "$work/ceiling-$what-$n.jpg" "$ref") \
$(psnr "$work/ignored-$what-$n.jpg" "$ref")" >>"$work/results"
  done
done

echo "== ${#files[@]} wide-gamut photographs ($count per kind) of $corpus: PSNR in dB against the colour-managed Lanczos reduction"
printf '%-22s %9s %9s %13s %13s %13s %13s\n' "" "ours mean" "ours min" "ceiling mean" "ceiling min" \
  "ignored mean" "ignored min"
for what in thumb copy; do
  for kind in "${kinds[@]}" all; do
    awk -v k="$kind" -v w="$what" '($1 == k || k == "all") && $2 == w {
        n++; s1 += $3; s2 += $4; s3 += $5
        if (n == 1 || $3 < m1) m1 = $3; if (n == 1 || $4 < m2) m2 = $4; if (n == 1 || $5 < m3) m3 = $5 }
      END {label = (w == "thumb" ? "thumbnail " : "web copy ") k
        printf "%-22s %9.2f %9.2f %13.2f %13.2f %13.2f %13.2f\n", label, s1 / n, m1, s2 / n, m2, s3 / n, m3}' \
      "$work/results"
  done
done
