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
# PEER=thumbsup also runs the npm registry's static gallery maker on the same tree (a copy made of hard
# links before pictora's first run, so neither sees the other's files) through the same runs and
# changes, and prints pictora's ratio to it. It makes its thumbnails and links the originals, as
# pictora does (--photo-preview link --photo-download link; with --download-zip in OPTIONS also
# --album-zip-files), on --concurrency 2. A run of it that takes longer than PEER_TIMEOUT seconds
# (default 1200) is stopped and said so. bench/install-bench-deps.sh --tree installs it in bench/peer.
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

peer=""
if [[ "${PEER:-}" == thumbsup ]]; then
  peer=${THUMBSUP:-"$here/peer/node_modules/.bin/thumbsup"}
  [[ -x "$peer" ]] || { echo "no thumbsup at $peer: bench/install-bench-deps.sh --tree" >&2; exit 1; }
  # The peer's own copy of the pristine tree; its pages go to a folder of their own.
  cp -al "$root" "$work/peer-in"
  peer_args=(--input "$work/peer-in" --output "$work/peer-out" --photo-preview link --photo-download link
    --link-prefix ../peer-in --concurrency 2 --log default)
  [[ " ${options[*]} " == *" --download-zip "* ]] && peer_args+=(--album-zip-files)
fi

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

# One run of the peer, stopped after PEER_TIMEOUT seconds: "seconds peak-KiB", or "stopped" / "failed".
peer_measure() {
  local name=$1
  if ! /usr/bin/time -v -o "$work/$name.time" timeout "${PEER_TIMEOUT:-1200}" "$peer" "${peer_args[@]}" \
    >"$work/$name.log" 2>&1; then
    if grep -q 'Exit status: 124' "$work/$name.time"; then echo stopped; else echo failed; fi
    return
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, a, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + a[i]; w = s}
    /Maximum resident set size/ {r = $2} END {print w, r}' "$work/$name.time"
}
declare -A peer_wall peer_kb
peer_step() {
  [[ -n "$peer" ]] || return 0
  local step=$1 wall kb
  read -r wall kb < <(peer_measure "peer-$step")
  peer_wall[$step]=$wall
  peer_kb[$step]=${kb:-0}
  if [[ "$wall" == stopped || "$wall" == failed ]]; then
    printf '%-22s %s (after at most %s s; see %s)\n' "thumbsup $step" "$wall" "${PEER_TIMEOUT:-1200}" "$work/peer-$step.log"
  else
    report "thumbsup $step" "$wall" "$kb"
  fi
}

read -r first first_kb < <(measure first "$cli" tree "$root" "${options[@]}")
report "first run" "$first" "$first_kb"
peer_step first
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
peer_step unchanged

convert -size "$size" xc:orange "$work/changed.jpg"
for tree in "$root" ${peer:+"$work/peer-in"}; do
  cp "$work/changed.jpg" "$tree/2001/Trip 1/IMG_1.jpg.new" && mv "$tree/2001/Trip 1/IMG_1.jpg.new" "$tree/2001/Trip 1/IMG_1.jpg"
done
read -r one one_kb < <(measure picture "$cli" tree "$root" "${options[@]}")
report "one picture changed" "$one" "$one_kb"
peer_step picture
for tree in "$root" ${peer:+"$work/peer-in"}; do mv "$tree/2001/Trip 2" "$tree/2001/Trip 2 (Rome)"; done
read -r moved moved_kb < <(measure renamed "$cli" tree "$root" "${options[@]}")
report "one folder renamed" "$moved" "$moved_kb"
peer_step renamed
awk -v a="$again" -v f="$first" -v n="$floor" 'BEGIN {
  printf "unchanged rerun / first run: %.3f (goal <= 0.05)\n", a / f
  if (n > 0) printf "unchanged rerun / find:      %.2f (goal <= 3)\n", a / n
  else print "unchanged rerun / find:      - (find took no measurable time)" }'
if [[ -n "$peer" ]]; then
  declare -A ours=([first]=$first [unchanged]=$again [picture]=$one [renamed]=$moved)
  for step in first unchanged picture renamed; do
    w=${peer_wall[$step]:-}
    [[ "$w" =~ ^[0-9.]+$ ]] || continue
    awk -v a="${ours[$step]}" -v b="$w" -v s="$step" 'BEGIN {printf "pictora / thumbsup, %-10s %.3f\n", s ":", a / b}'
  done
fi
