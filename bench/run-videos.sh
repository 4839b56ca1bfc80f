#!/usr/bin/env bash
# Times what an album that takes videos spends on its clips, side by side with the well-known tools on
# both cores, and prints our ratios to them:
#   posters: the thumbnail pass (box 150) over N clips of 10 s 720p H.264 and N of 10 s 4K HEVC, against
#            `ffmpegthumbnailer -s 150 -t 10%` run two at a time;
#   copies:  the copies for browsers of the 4K HEVC clips (H.264 High CRF 23 medium, 1920 long side, AAC
#            128k, faststart), two at a time, against `ffmpeg` with the same encoder settings two at a
#            time; with the copies' sizes against the originals;
#   rerun:   the same pass again over unchanged clips (its facts and thumbnails kept), against the first.
# The clips are made here with ffmpeg (one of each kind, copied N times: the tools read every copy).
# Each figure is the median of RUNS runs (3 unless the environment says otherwise).
#
#   bench/run-videos.sh [N] [COPIES] [BUILD]   (defaults: 24 clips of each kind, 4 copies, build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
n=${1:-24}
copies=${2:-4}
build=$(cd "${3:-$here/../build}" && pwd)
driver="$build/bench/bench_thumbs"
[[ -x "$driver" ]] || { echo "build first: $driver is missing (cmake --build build --target bench_thumbs)" >&2; exit 1; }
for t in ffmpeg ffmpegthumbnailer; do
  command -v "$t" >/dev/null || { echo "$t missing: run bench/install-bench-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d /tmp/pictora-videos.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "making the clips..." >&2
mkdir -p "$work/h264" "$work/hevc"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=1280x720:r=30:d=10" -f lavfi -i "sine=d=10" -c:v libx264 -preset fast \
  -pix_fmt yuv420p -g 60 -c:a aac -b:a 128k "$work/h264/clip.mp4"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=3840x2160:r=30:d=10" -f lavfi -i "sine=d=10" -c:v libx265 -preset ultrafast \
  -x265-params log-level=error:keyint=60 -tag:v hvc1 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/hevc/clip.mov"
for i in $(seq -w 1 "$n"); do
  cp "$work/h264/clip.mp4" "$work/h264/c$i.mp4"
  cp "$work/hevc/clip.mov" "$work/hevc/c$i.mov"
done
rm "$work/h264/clip.mp4" "$work/hevc/clip.mov"

runs=${RUNS:-3}
now() { date +%s.%N; }
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f'{a:.2f} s against {b:.2f} s: {a/b:.2f}x')" "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
elapsed() { python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$1" "$2"; }

for set in h264 hevc; do
  firsts=(); agains=(); tools=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/thumbs" "$work/ft"; mkdir -p "$work/thumbs" "$work/ft"
    t0=$(now)
    "$driver" pass "$work/$set" --videos --threads 2 --thumbs "$work/thumbs" >/dev/null
    t1=$(now)
    "$driver" pass "$work/$set" --videos --threads 2 --thumbs "$work/thumbs" >/dev/null
    t2=$(now)
    ls "$work/$set" | grep -E '\.(mp4|mov)$' |
      xargs -P 2 -I{} ffmpegthumbnailer -s 150 -t 10% -i "$work/$set/{}" -o "$work/ft/{}.jpg" 2>/dev/null
    t3=$(now)
    firsts+=("$(elapsed "$t0" "$t1")"); agains+=("$(elapsed "$t1" "$t2")"); tools+=("$(elapsed "$t2" "$t3")")
  done
  ours=$(median "${firsts[@]}"); again=$(median "${agains[@]}"); theirs=$(median "${tools[@]}")
  echo "posters, $n clips $set: ours against ffmpegthumbnailer: $(ratio "$ours" "$theirs")"
  echo "unchanged rerun, $n clips $set: against the first run: $(ratio "$again" "$ours")"
done

files=$(ls "$work/hevc"/*.mov | head -n "$copies")
ourRuns=(); toolRuns=()
for _ in $(seq "$runs"); do
  rm -rf "$work/ours" "$work/theirs"; mkdir -p "$work/ours" "$work/theirs"
  t0=$(now)
  # shellcheck disable=SC2086
  "$driver" clipcopy 1920 "$work/ours" $files
  t1=$(now)
  printf '%s\n' $files | xargs -P 2 -I{} sh -c 'ffmpeg -v error -y -i "$1" -map 0:v:0 -map 0:a:0? \
    -vf "scale=w=1920:h=1080:flags=bicubic:out_color_matrix=bt709:out_range=tv,setsar=1,format=yuv420p" \
    -c:v libx264 -preset medium -profile:v high -crf 23 -c:a aac -b:a 128k -movflags +faststart \
    "$2/$(basename "$1").mp4"' _ {} "$work/theirs"
  t2=$(now)
  ourRuns+=("$(elapsed "$t0" "$t1")"); toolRuns+=("$(elapsed "$t1" "$t2")")
done
ours=$(median "${ourRuns[@]}"); theirs=$(median "${toolRuns[@]}")
echo "copies, $copies clips 4K HEVC -> 1080p H.264: ours against ffmpeg: $(ratio "$ours" "$theirs")"
orig=$(du -cb $files | tail -1 | cut -f1)
echo "sizes: originals $orig bytes, our copies $(du -cb "$work/ours"/* | tail -1 | cut -f1) bytes," \
  "ffmpeg's $(du -cb "$work/theirs"/* | tail -1 | cut -f1) bytes"
