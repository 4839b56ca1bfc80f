#!/usr/bin/env bash
# A photo collection as a folder tree: TOP folders of SUB folders of PICS small JPEGs each (by default
# 25 x 100 x 20: 2,500 albums, 50,000 pictures), hard links to eight pictures made once, so the tree
# is quick to make and small on disk. Times with /usr/bin/time -v: `pictora-cli tree` on the fresh
# tree, the unchanged rerun, a rerun after one picture changed and after one folder was renamed, and
# `find ROOT -type f` (one look at each file, the floor of any rerun). Prints wall times, peak memory
# and the rerun's ratios to the first run and to find (the rerun and find: medians of RUNS, default 5).
#
#   [RUNS=N] [SIZE=WxH] [OPTIONS="..."] bench/run-tree.sh [TOP] [SUB] [PICS]
#
# SIZE makes the pictures that large instead of 320x240: SIZE=4000x3000 bench/run-tree.sh 10 10 20 is a
# tree of 2,000 photos of a camera's size. OPTIONS go to every tree run (for example --download-zip, so
# the runs include making, keeping and renaming each album's ZIP).
#
# Needs a built pictora-cli (PICTORA_CLI names it; default build/release, else build) and ImageMagick's
# convert for the pictures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=${1:-25}
sub=${2:-100}
pics=${3:-20}
size=${SIZE:-320x240}
read -r -a options <<<"${OPTIONS:-}"
cli=${PICTORA_CLI:-"$here/../build/release/app/pictora-cli"}
[[ -x "$cli" ]] || cli="$here/../build/app/pictora-cli"
[[ -x "$cli" ]] || { echo "build pictora-cli first" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-tree-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/Photos"

# Eight distinct small photos-to-be; every picture of the tree is a hard link to one of them.
mkdir -p "$work/seed" "$root"
for i in 0 1 2 3 4 5 6 7; do
  convert -size "$size" "plasma:rgb($((i * 30)),90,160)-rgb(200,$((i * 25)),40)" -seed "$i" \
    -quality 85 "$work/seed/p$i.jpg"
done
# One folder of links made once, then copied as links (one process a folder, not one a picture).
mkdir -p "$work/folder"
for ((p = 1; p <= pics; p++)); do
  ln "$work/seed/p$((p % 8)).jpg" "$work/folder/IMG_$p.jpg"
done
for ((t = 1; t <= top; t++)); do
  mkdir -p "$root/$((2000 + t))"
  for ((s = 1; s <= sub; s++)); do
    cp -al "$work/folder" "$root/$((2000 + t))/Trip $s"
  done
done
echo "tree: $((top * sub)) folders, $((top * sub * pics)) pictures of $size under $root${OPTIONS:+ ($OPTIONS)}"

# Runs a command under /usr/bin/time -v; prints "seconds peak-KiB".
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || {
    echo "$name failed; see its output:" >&2
    tail -5 "$work/$name.log" >&2
    exit 1
  }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, a, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + a[i]; print s}' "$work/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  echo "$wall $rss"
}

report() { printf '%-22s %8.2f s  %8d KiB peak\n' "$1" "$2" "$3"; }

read -r first first_kb < <(measure first "$cli" tree "$root" "${options[@]}")
report "first run" "$first" "$first_kb"
# The reruns and find are short enough for a busy machine to sway: the median of RUNS each, taken in
# turns so both see the same machine.
runs=${RUNS:-5}
: >"$work/again.times"
: >"$work/find.times"
for ((i = 0; i < runs; i++)); do
  measure again "$cli" tree "$root" "${options[@]}" >>"$work/again.times"
  measure find find "$root" -type f >>"$work/find.times"
done
median() { sort -n | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }
read -r again again_kb < <(median <"$work/again.times")
report "unchanged rerun" "$again" "$again_kb"
read -r floor floor_kb < <(median <"$work/find.times")
report "find -type f" "$floor" "$floor_kb"

convert -size "$size" xc:orange "$work/changed.jpg"
cp "$work/changed.jpg" "$root/2001/Trip 1/IMG_1.jpg.new" && mv "$root/2001/Trip 1/IMG_1.jpg.new" "$root/2001/Trip 1/IMG_1.jpg"
read -r one one_kb < <(measure picture "$cli" tree "$root" "${options[@]}")
report "one picture changed" "$one" "$one_kb"
mv "$root/2001/Trip 2" "$root/2001/Trip 2 (Rome)"
read -r moved moved_kb < <(measure renamed "$cli" tree "$root" "${options[@]}")
report "one folder renamed" "$moved" "$moved_kb"
awk -v a="$again" -v f="$first" -v n="$floor" 'BEGIN {
  printf "unchanged rerun / first run: %.3f (goal <= 0.05)\n", a / f
  printf "unchanged rerun / find:      %.2f (goal <= 3)\n", (n > 0 ? a / n : 0) }'
