#!/usr/bin/env bash
# Photographs Pictora's windows in both languages under a virtual X server and keeps the PNGs in
# docs/screenshots (or the folder given as the first argument).
#
# Each scene starts the program afresh in one language (the system language comes from LANGUAGE, as
# on a desktop), drives it with the keys and clicks a user would give, and photographs the windows it
# reaches. To add a window: write a function scene_NAME that starts from the main window ($MAIN) and
# calls `shot WINDOW NAME`, then add NAME to SCENES. Helpers: wait_window, new_window, key, type_text,
# click_at, tool_button, shot. $ALBUM is an album file made beforehand from the sample pictures.
#
# Every scene runs at the normal scale and again on a screen of twice the density (QT_SCALE_FACTOR=2,
# pictures named NAME-LANG-2x.png) to check that nothing is clipped or blurred there.
#
# Needs: bash scripts/install-deps.sh --screenshots. The program is build/release/app/pictora (built
# here when missing) or the one named by PICTORA.
set -euo pipefail
self="$(realpath "${BASH_SOURCE[0]}")"
cd "$(dirname "$self")/.."

# PICTORA_SCENES, PICTORA_LANGUAGES: a subset, e.g. PICTORA_SCENES="information_box".
read -r -a SCENES <<<"${PICTORA_SCENES:-main_window main_window_album information_box}"
read -r -a LANGUAGES <<<"${PICTORA_LANGUAGES:-ru en}"
read -r -a SCALES <<<"${PICTORA_SCALES:-1 2}"

out="${1:-docs/screenshots}"
program="${PICTORA:-build/release/app/pictora}"

if [[ -z "${PICTORA_UNDER_XVFB:-}" ]]; then
  if [[ ! -x "$program" || ! -x "$(dirname "$program")/pictora-cli" ]]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF
    cmake --build build/release --target pictora pictora-cli
  fi
  mkdir -p "$out"
  export PICTORA_UNDER_XVFB=1
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24 -dpi 96" bash "$self" "$@"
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

# The visible windows now, to tell a new one from them.
visible_windows() {
  xdotool search --onlyvisible --name '' 2>/dev/null | sort || true
}

# Runs the command given (a click, a key), then waits for a window that was not there before and is
# larger than a tooltip; prints its id.
new_window() {
  local before id WIDTH HEIGHT
  before="$(visible_windows)"
  "$@"
  for _ in $(seq 1 200); do
    for id in $(comm -13 <(echo "$before") <(visible_windows)); do
      eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
      if ((WIDTH > 120 && HEIGHT > 80)); then
        sleep 0.5
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  echo "no new window" >&2
  return 1
}

# Text typed into the focused control.
type_text() {
  xdotool type --delay 20 "$1"
  sleep 0.3
}

# The centre of the main window's tool button number n (1 = Begin ... 15 = Exit), with 24-pixel icons.
tool_button() {
  click_at "$MAIN" $(((20 + ($1 - 1) * 33) * SCALE)) $((40 * SCALE))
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
  xdotool mousemove 1270 890 # no hover highlight or tooltip in the picture
  sleep 0.3
  local name="$2-$LANG_CODE"
  ((SCALE == 1)) || name+="-${SCALE}x"
  import -window "$1" "$out/$name.png"
  echo "saved $out/$name.png"
}

start_program() {
  local locale
  case "$LANG_CODE" in
    ru) locale=ru_RU ;;
    *) locale=en_US ;;
  esac
  # The album file dialogs start in the folder current at start: a scratch folder of its own.
  (cd "$work" && LANGUAGE="$locale" LANG="$locale.UTF-8" LC_ALL="" QT_SCALE_FACTOR="$SCALE" exec "$program") &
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

# With an album open every command is available.
scene_main_window_album() {
  new_window tool_button 3 >/dev/null # Open
  type_text "$ALBUM"
  key Return
  wait_window 'album\.alb' >/dev/null
  shot "$MAIN" main-window-album
}

scene_information_box() {
  local box
  box="$(new_window tool_button 14)" # About
  shot "$box" information-box
  key Escape
}

# An album of the sample pictures for the scenes that open one.
album_dir="$work/album"
mkdir -p "$album_dir"
cp examples/pictures/* "$album_dir"/
"$(dirname "$program")/pictora-cli" new "$album_dir" --cols 3 --rows 2 --header "Pictora" \
  --save "$album_dir/album.alb" >/dev/null
ALBUM="$album_dir/album.alb"

for SCALE in "${SCALES[@]}"; do
  for LANG_CODE in "${LANGUAGES[@]}"; do
    for scene in "${SCENES[@]}"; do
      start_program
      "scene_$scene"
      stop_program
    done
  done
done
