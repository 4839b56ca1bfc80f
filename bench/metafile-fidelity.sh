#!/usr/bin/env bash
# How close the metafile reader comes to a reference rendering of the same drawing: for every
# metafile NAME.TOOL.emf / NAME.TOOL.wmf in the folder whose drawing NAME.svg lies beside it, renders
# the SVG with rsvg-convert at the metafile's natural size and prints the mean absolute difference per
# channel and the share of 8 x 8 blocks that differ strongly (bench_metafile_fidelity compare); then
# the same against the SVG at its own size (96 dpi), moved to where it fits best, which leaves out
# what writers do to the frame (padding it, cropping the page to the drawing).
#
#   bench/metafile-fidelity.sh [FOLDER] [BUILD] [OUT]   (defaults: tests/data/metafiles, build, none)
#
# With OUT, our pictures and the references are kept there as PNG files to look at.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$(cd "${1:-$here/../tests/data/metafiles}" && pwd)
build=$(cd "${2:-$here/../build}" && pwd)
out=${3:-}
driver="$build/bench/bench_metafile_fidelity"
[[ -x "$driver" ]] || { echo "build first: $driver is missing" >&2; exit 1; }
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
work=$(mktemp -d /tmp/pictora-fidelity.XXXXXX)
trap 'rm -rf "$work"' EXIT
[[ -n "$out" ]] && mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

shopt -s nullglob nocaseglob
for file in "$folder"/*.emf "$folder"/*.wmf; do
  base=$(basename "$file")
  svg="$folder/${base%%.*}.svg"
  [[ -f "$svg" ]] || continue
  if ! size=$("$driver" size "$file" 2>/dev/null); then
    printf '%-28s not drawn\n' "$base"
    continue
  fi
  read -r w h <<<"$size"
  rsvg-convert -w "$w" -h "$h" -b white -o "$work/ref.png" "$svg"
  rsvg-convert -b white -o "$work/natural.png" "$svg"
  ours=()
  if [[ -n "$out" ]]; then
    cp "$work/ref.png" "$out/$base.ref.png"
    ours=("$out/$base.png")
  fi
  printf '%-28s %s\n' "$base" "$("$driver" compare "$file" "$work/ref.png" "$work/natural.png" "${ours[@]}")"
done
