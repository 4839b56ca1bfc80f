#!/usr/bin/env bash
# Photographs Pictora's windows in both languages under a virtual X server and keeps the PNGs in
# docs/screenshots (or the folder given as the first argument).
#
# Each scene starts the program afresh in one language (the system language comes from LANGUAGE, as
# on a desktop), drives it with the keys and clicks a user would give, and photographs the windows it
# reaches. To add a window: write a function scene_NAME that starts from the main window ($MAIN) and
# calls `shot WINDOW NAME`, then add NAME to SCENES. Helpers: wait_window, key, click_at, shot.
#
# Needs: bash scripts/install-deps.sh --screenshots. The program is build/release/app/pictora (built
# here when missing) or the one named by PICTORA.
set -euo pipefail
cd "$(dirname "$0")/.."

SCENES=(main_window)
LANGUAGES=(ru en)

out="${1:-docs/screenshots}"
program="${PICTORA:-build/release/app/pictora}"

if [[ -z "${PICTORA_UNDER_XVFB:-}" ]]; then
  if [[ ! -x "$program" ]]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF
    cmake --build build/release --target pictora
  fi
  mkdir -p "$out"
  export PICTORA_UNDER_XVFB=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24 -dpi 96" bash "$0" "$@"
fi

program="$(realpath "$program")"
out="$(realpath "$out")"
work="$(mktemp -d)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The newest visible window whose title matches the pattern (waits up to 20 s).
wait_window() {
  local pattern="$1" id=""
  for _ in $(seq 1 200); do
    id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -n 1 || true)"
    if [[ -n "$id" ]]; then
      sleep 0.5 # let it paint
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window matching '$pattern'" >&2
  return 1
}

# Keys to the window that has the focus, e.g. key Return, key alt+f.
key() {
  xdotool key --delay 50 "$@"
  sleep 0.3
}

# A click at x,y inside a window.
click_at() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Photographs a window as NAME-LANG.png.
shot() {
  import -window "$1" "$out/$2-$LANG_CODE.png"
  echo "saved $out/$2-$LANG_CODE.png"
}

start_program() {
  local locale
  case "$LANG_CODE" in
    ru) locale=ru_RU ;;
    *) locale=en_US ;;
  esac
  # The album file dialogs start in the folder current at start: a scratch folder of its own.
  (cd "$work" && LANGUAGE="$locale" LANG="$locale.UTF-8" LC_ALL= exec "$program") &
  pid=$!
  MAIN="$(wait_window '^Pictora v\.3\.2\.')"
  xdotool windowfocus --sync "$MAIN"
}

stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

scene_main_window() {
  shot "$MAIN" main-window
}

for LANG_CODE in "${LANGUAGES[@]}"; do
  for scene in "${SCENES[@]}"; do
    start_program
    "scene_$scene"
    stop_program
  done
done
