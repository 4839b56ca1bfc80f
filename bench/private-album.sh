#!/usr/bin/env bash
# What a private album costs: a first upload to a folder on this machine, plain and --private, timed
# side by side (median of RUNS, each into an empty folder), and how long Chromium takes from the
# password to the first index page of an album of COUNT pictures (bench/private_unlock.js).
# Usage: bench/private-album.sh [COUNT] [RUNS]    (after a build in build/; TMPDIR=/dev/shm recommended)
set -euo pipefail
cd "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/.."
count="${1:-500}"
runs="${2:-5}"
cli="${PICTORA_CLI:-build/app/pictora-cli}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Photos of about 200 KB: twenty of a gradient with noise, each different, copied to make up COUNT
# (making every one would take longer than the benchmark).
mkdir -p "$work/album"
for i in $(seq 1 20); do
  convert -size 800x600 "gradient:#$(printf '%06x' $((i * 2654435761 % 16777216)))-#204060" \
    -attenuate 0.4 +noise Gaussian -quality 90 "$work/seed$i.jpg"
done
for i in $(seq 1 "$count"); do
  printf -v name 'p%04d.jpg' "$i"
  cp "$work/seed$(((i - 1) % 20 + 1)).jpg" "$work/album/$name"
done
"$cli" new "$work/album" --cols 5 --rows 4 --lang en --viewer --save "$work/album/a.alb" >/dev/null
echo -n "album:" && du -sh "$work/album" | cut -f1

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
printf 'bench password\n' >"$work/pw"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_run() { # prints seconds
  rm -rf "$work/site" "$work/cache"
  local start end
  start=$(date +%s.%N)
  "$cli" publish "$work/album" "$work/site" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
plain=(); private=()
for _ in $(seq 1 "$runs"); do
  plain+=("$(time_run)")
  private+=("$(time_run --private --album-password-file "$work/pw")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
q=$(printf '%s\n' "${private[@]}" | median)
# Each private run against the plain one just before it: what the machine does meanwhile moves both.
r=$(for i in "${!plain[@]}"; do echo "scale=3; ${private[$i]} / ${plain[$i]}" | bc; done | median)
echo "first upload to a folder: plain ${p} s, private ${q} s (medians), median of the runs' ratios ${r}"

time_run --private --album-password-file "$work/pw" >/dev/null
node bench/private_unlock.js "$work/site" index.htm "bench password"
