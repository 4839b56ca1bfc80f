#!/usr/bin/env bash
# Builds a whole album from the 200 large photographs of the thumbnail bench corpus (2 index pages,
# tables of 6 x 4) with pictora-cli, and the same folder with the static album makers Debian ships
# (lazygal, llgal, fgallery), each on a fresh copy of the folder. Prints every tool's median wall time
# and peak memory over RUNS runs and pictora's ratio to each. Then regenerates pictora's album from
# its album file with nothing changed, and after 10 pictures were replaced, and prints both medians
# against the first run (the thumbnails of an earlier run are kept when still good).
#
#   bench/run-album.sh [CORPUS] [RUNS]    (default bench/corpus, 3 runs)
#
# Needs: a Release build in build/release (scripts/run.sh makes it; PICTORA_CLI names another
# pictora-cli), the corpus (bench/make-thumbs-corpus.sh), and bench/install-bench-deps.sh --album for
# the peers (left out when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-"$here/corpus"}/big
runs=${2:-3}
cli=${PICTORA_CLI:-"$here/../build/release/app/pictora-cli"}
[[ -x "$cli" ]] || { echo "build pictora first: scripts/run.sh" >&2; exit 1; }
[[ -d "$corpus" ]] || { echo "no corpus at $corpus: bench/make-thumbs-corpus.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-album-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One run: copy the corpus afresh (not timed), then time the command; prints "seconds kilobytes".
measure() {
  local name=$1
  shift
  rm -rf "$work/in" "$work/out"
  cp -r "$corpus" "$work/in"
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/$name.log" 2>&1 || {
    echo "$name failed; see its output:" >&2
    tail -5 "$work/$name.log" >&2
    return 1
  }
  cat "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A wall mem
tools=(pictora lazygal llgal fgallery)
for tool in "${tools[@]}"; do
  case $tool in
    pictora) cmd=("$cli" new "$work/in" --pages 2 --lang en) ;;
    lazygal) command -v lazygal >/dev/null || continue; cmd=(lazygal -o "$work/out" "$work/in") ;;
    llgal) command -v llgal >/dev/null || continue; cmd=(llgal -d "$work/in") ;;
    fgallery) command -v fgallery >/dev/null || continue; cmd=(fgallery "$work/in" "$work/out") ;;
  esac
  : >"$work/$tool.runs"
  for ((i = 0; i < runs; i++)); do measure "$tool" "${cmd[@]}" >>"$work/$tool.runs"; done
  wall[$tool]=$(cut -d' ' -f1 "$work/$tool.runs" | median)
  mem[$tool]=$(cut -d' ' -f2 "$work/$tool.runs" | median)
done

printf '%-10s %12s %14s %16s\n' tool "wall s" "peak MiB" "pictora / tool"
for tool in "${tools[@]}"; do
  [[ -n "${wall[$tool]:-}" ]] || continue
  ratio=$(awk -v a="${wall[pictora]}" -v b="${wall[$tool]}" 'BEGIN {printf "%.2f", a / b}')
  printf '%-10s %12s %14s %16s\n' "$tool" "${wall[$tool]}" "$(awk -v k="${mem[$tool]}" 'BEGIN {printf "%.0f", k / 1024}')" "$ratio"
done

# Regeneration: a first run that saves the album file, then regen with nothing changed, then regen
# after 10 pictures were replaced by others of the corpus (new content, new times).
timed() { /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/regen.log" 2>&1 && cat "$work/time"; }
: >"$work/first.runs"
: >"$work/same.runs"
: >"$work/ten.runs"
mapfile -t pictures < <(ls "$corpus" | LC_ALL=C sort)
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/in"
  cp -r "$corpus" "$work/in"
  timed "$cli" new "$work/in" --pages 2 --lang en --save "$work/in.alb" >>"$work/first.runs"
  timed "$cli" regen "$work/in.alb" --lang en >>"$work/same.runs"
  for ((k = 0; k < 10; k++)); do
    cp "$corpus/${pictures[$((${#pictures[@]} - 1 - k))]}" "$work/in/${pictures[$k]}"
  done
  timed "$cli" regen "$work/in.alb" --lang en >>"$work/ten.runs"
done
first=$(cut -d' ' -f1 "$work/first.runs" | median)
same=$(cut -d' ' -f1 "$work/same.runs" | median)
ten=$(cut -d' ' -f1 "$work/ten.runs" | median)
echo
printf '%-28s %10s %10s %10s\n' "pictora run" "wall s" "peak MiB" "/ first"
for run in first same ten; do
  case $run in first) label="first (new)" ;; same) label="regen, nothing changed" ;; ten) label="regen, 10 pictures replaced" ;; esac
  w=$(cut -d' ' -f1 "$work/$run.runs" | median)
  m=$(cut -d' ' -f2 "$work/$run.runs" | median)
  printf '%-28s %10s %10s %10s\n' "$label" "$w" "$(awk -v k="$m" 'BEGIN {printf "%.0f", k / 1024}')" \
    "$(awk -v a="$w" -v b="$first" 'BEGIN {printf "%.3f", a / b}')"
done
