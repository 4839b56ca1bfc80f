#!/usr/bin/env bash
# Runs the thumbnail pass on the bench corpus (box 150: 160-pixel cells) against the decode-only floor
# and three well-known tools on the same files and box, and prints each one's median wall time, CPU
# time (user + system, all processes: the figure that holds on a busy machine), peak memory and our
# ratios to it.
#
#   bench/run-thumbs.sh [CORPUS] [RUNS] [BUILD] [SETS]   (defaults: bench/corpus, 5, build, "big small")
#
# The set "tagged" is the big set with an Adobe RGB profile put into every file (the same pixel data):
# our pass on it against our pass on the untagged files, run side by side.
#
# The sets of newer formats (bench/make-newformats-corpus.sh makes them) run with the album taking those
# formats, against vipsthumbnail only: "heic-thumb" (HEIC with a 320-pixel thumbnail image inside, which
# vipsthumbnail decodes instead of the picture at this box) also against libheif decoding just that
# thumbnail image, "heic" (no thumbnail image) also against libheif decoding every picture whole to RGB;
# "webp" and "png".
#
# The tools run as two single-threaded processes side by side, each on half of the files, so every one
# uses both cores; their peak memory is the two processes' peaks added. The floor is libjpeg decoding
# every file at 1/8 scale on both cores and doing nothing else (bench_thumbs floor); for HEIC it is
# libheif decoding on both cores (bench_thumbs heif-floor). Below the table, a line says so when a
# program made fewer thumbnails than there are pictures: its times then do not stand for the set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${1:-$here/corpus}" && pwd)
runs=${2:-5}
build=$(cd "${3:-$here/../build}" && pwd)
sets=${4:-big small}
driver="$build/bench/bench_thumbs"
[[ -x "$driver" ]] || { echo "build first: $driver is missing" >&2; exit 1; }
for t in gm vipsthumbnail mogrify /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "$t missing: run bench/install-bench-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d /tmp/pictora-thumbs.XXXXXX)
trap 'rm -rf "$work"' EXIT
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1

# Runs one command (or, with SPLIT, the command twice side by side on the two halves of the files) and
# appends "wall-ms peak-KiB cpu-s" to $work/$label.times.
measure() {
  local label=$1 split=$2 dir=$3
  shift 3
  local out="$work/out-$label"
  rm -rf "$out"
  mkdir -p "$out"
  local start end mem cpu
  if [[ "$split" == split ]]; then
    local -a files half1 half2
    mapfile -t files < <(find "$dir" -maxdepth 1 -type f -iname "*.$ext" | LC_ALL=C sort)
    for i in "${!files[@]}"; do
      if ((i % 2)); then half2+=("${files[$i]}"); else half1+=("${files[$i]}"); fi
    done
    start=$(date +%s%N)
    /usr/bin/time -f '%M %U %S' -o "$work/m1" "$@" "${half1[@]}" >/dev/null 2>&1 &
    /usr/bin/time -f '%M %U %S' -o "$work/m2" "$@" "${half2[@]}" >/dev/null 2>&1 &
    wait
    end=$(date +%s%N)
    mem=$(tail -q -n1 "$work/m1" "$work/m2" | awk '{s += $1} END {print s}')
    cpu=$(tail -q -n1 "$work/m1" "$work/m2" | awk '{s += $2 + $3} END {print s}')
  else
    start=$(date +%s%N)
    /usr/bin/time -f '%M %U %S' -o "$work/m1" "$@" >/dev/null 2>&1 || true # the count of thumbnails tells
    end=$(date +%s%N)
    mem=$(tail -n1 "$work/m1" | awk '{print $1}')
    cpu=$(tail -n1 "$work/m1" | awk '{print $2 + $3}')
  fi
  echo "$(((end - start) / 1000000)) $mem $cpu" >>"$work/$label.times"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

bench_corpus() {
  local name=$1 dir="$corpus/$1"
  local labels=(floor pictora gm vips im) newer=() maker=make-thumbs-corpus.sh
  ext=jpg
  case $name in
  tagged)
    dir="$work/tagged"
    mkdir -p "$dir"
    "$driver" tag /usr/share/color/icc/colord/AdobeRGB1998.icc "$dir" "$corpus"/big/*.jpg
    labels=(floor pictora untagged)
    ;;
  heic-thumb) ext=heic labels=(thumbfloor pictora vips) ;;
  heic) ext=heic labels=(heiffloor pictora vips) ;;
  webp | png) ext=$name labels=(pictora vips) ;;
  esac
  [[ $ext == jpg ]] || newer=(--newer-formats) maker=make-newformats-corpus.sh
  local count
  count=$(find "$dir" -maxdepth 1 -type f -iname "*.$ext" | wc -l)
  ((count > 0)) || { echo "no corpus in $dir: run bench/$maker" >&2; return 1; }
  rm -f "$work"/*.times
  for ((r = 0; r <= runs; r++)); do # run 0 warms the page cache and is not counted
    for label in "${labels[@]}"; do
      case $label in
      floor) measure floor single "$dir" "$driver" floor "$dir" ;;
      thumbfloor) measure thumbfloor single "$dir" "$driver" heif-floor "$dir" --box 150 ;;
      heiffloor) measure heiffloor single "$dir" "$driver" heif-floor "$dir" ;;
      pictora) measure pictora single "$dir" "$driver" pass "$dir" --cell 160 --thumbs "$work/out-pictora" "${newer[@]}" ;;
      untagged) measure untagged single "$corpus/big" "$driver" pass "$corpus/big" --cell 160 --thumbs "$work/out-untagged" ;;
      # gm writes each file under the output folder plus the file's own path, which it must be told to create.
      gm) measure gm split "$dir" gm mogrify -create-directories -output-directory "$work/out-gm" -size 300x300 -thumbnail 150x150 -quality 90 ;;
      vips) measure vips split "$dir" vipsthumbnail -s 150x150 -o "$work/out-vips/%s.jpg[Q=90]" ;;
      im) measure im split "$dir" mogrify -path "$work/out-im" -define jpeg:size=300x300 -thumbnail 150x150 -quality 90 ;;
      esac
    done
    if ((r == 0)); then rm -f "$work"/*.times; fi
  done
  local ours oursCpu
  ours=$(cut -d' ' -f1 "$work/pictora.times" | median)
  oursCpu=$(cut -d' ' -f3 "$work/pictora.times" | median)
  echo "== $name: $count pictures, box 150, median of $runs runs"
  printf '%-34s %8s %8s %9s %10s %10s\n' "" "wall s" "cpu s" "peak MiB" "wall ours/" "cpu ours/"
  for label in "${labels[@]}"; do
    local t m c desc
    t=$(cut -d' ' -f1 "$work/$label.times" | median)
    m=$(cut -d' ' -f2 "$work/$label.times" | median)
    c=$(cut -d' ' -f3 "$work/$label.times" | median)
    case $label in
    floor) desc="libjpeg 1/8 decode only (2 thr)" ;;
    thumbfloor) desc="libheif thumbnail decode (2 thr)" ;;
    heiffloor) desc="libheif decode to RGB (2 thr)" ;;
    pictora) desc="pictora thumbnail pass (2 thr)" ;;
    untagged) desc="pictora pass, untagged (2 thr)" ;;
    gm) desc="gm mogrify (2 processes)" ;;
    vips) desc="vipsthumbnail (2 processes)" ;;
    im) desc="ImageMagick mogrify (2 processes)" ;;
    esac
    awk -v d="$desc" -v t="$t" -v m="$m" -v c="$c" -v o="$ours" -v oc="$oursCpu" \
      'function ratio(a, b) { return b > 0 ? sprintf("%10.2f", a / b) : sprintf("%10s", "-") }
      BEGIN {printf "%-34s %8.2f %8.2f %9.1f %s %s\n", d, t / 1000, c, m / 1024, ratio(o, t), ratio(oc, c)}'
  done
  for label in "${labels[@]}"; do
    [[ $label == *floor ]] && continue # the floors write nothing
    local made
    made=$(find "$work/out-$label" -type f -iname '*.jpg' | wc -l)
    ((made >= count)) || echo "  $label made $made thumbnails of $count pictures"
  done
}

for c in $sets; do bench_corpus "$c"; done
