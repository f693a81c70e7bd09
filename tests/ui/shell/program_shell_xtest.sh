#!/usr/bin/env bash
# The real program driven from outside, as a desktop drives it: started on a
# green-screen photo with a home of its own, its window found and typed to
# through the X server (xdotool), each screen it reaches photographed (xwd),
# then closed as a user closes it, discarding the unsaved project, and its
# exit code checked. Screenshots go to the folder given.
# Usage: program_shell_xtest.sh MATTORA_EXECUTABLE SHOTS_FOLDER
set -euo pipefail
program=$1
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
# Debian's python: the converter needs nothing beyond the standard library,
# but a python first on PATH may be anything.
python=/usr/bin/python3

# An X server of its own: the screenshots read the screen where the window
# lies, and other tests' windows on a shared server would lie over it.
if [ -z "${MATTORA_SHELL_TEST_OWN_SERVER:-}" ]; then
  MATTORA_SHELL_TEST_OWN_SERVER=1 exec env -u DISPLAY xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
for tool in xdotool xwd "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (scripts/setup-debian installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots" "$work/home/config" "$work/home/cache" "$work/home/data" "$work/runtime"
chmod 700 "$work/runtime"
photo="$work/bride.png"
"$python" "$here/xwdtopng.py" photo "$photo"
# The subject's colour in that photo, as the canvas shows it once keyed, and
# the Home page's "New Project" button.
subject=170,60,40
lime=150,195,32

# Seconds a step may take at most; a sanitizer build or a loaded machine is slow.
bound=${MATTORA_SHELL_TEST_BOUND:-90}

# The program's window on X; the Qt platform the other tests use would hide it.
env -u QT_QPA_PLATFORM HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/runtime" \
  "$program" "$photo" &
pid=$!

# find_window TITLE SECONDS: this process's visible window of that title,
# looked for until found or the time is up. Only this process's windows:
# tests run side by side on one X server, and a window of another test that
# goes while xdotool walks the tree makes that one search fail.
find_window() {
  local title=$1 until=$((SECONDS + $2)) found=""
  while :; do
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1 || true)
    if [ -n "$found" ] || [ $SECONDS -ge $until ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.2
  done
  echo "$found"
}

window=$(find_window '^Untitled Project - Mattora 6 Pro$' "$bound")
[ -n "$window" ] || { echo "no window within ${bound}s" >&2; exit 1; }

# shoot NAME R,G,B TEST: photographs the window until TEST (an arithmetic
# test of $near, the number of pixels near that colour) holds and two shots
# in a row are the same: the screen is shown and painted.
shoot() {
  local name=$1 colour=$2 test=$3 previous="" near
  local deadline=$((SECONDS + bound))
  while [ $SECONDS -lt $deadline ]; do
    # A window not yet viewable, or moved off the screen for a moment,
    # cannot be read; the next try can.
    if ! xwd -id "$window" -silent >"$work/shot.xwd" 2>/dev/null; then
      sleep 0.2
      continue
    fi
    near=$("$python" "$here/xwdtopng.py" convert "$work/shot.xwd" "$shots/$name.png" "$colour")
    local sum
    sum=$(cksum <"$shots/$name.png")
    if (( near $test )) && [ "$sum" = "$previous" ]; then
      echo "$name: $near pixels near $colour"
      return 0
    fi
    previous=$sum
  done
  echo "$name: the screen did not settle with $test pixels near $colour (last: $near)" >&2
  return 1
}

# Started on a photo, the program shows the Edit screen with the keyed
# subject on its canvas.
shoot edit-start "$subject" '> 5000'
# Each key goes to the window focused in the same breath.
xdotool windowfocus --sync "$window" key ctrl+1  # the Home page, with its "New Project" button
shoot home "$lime" '> 2000'
xdotool windowfocus --sync "$window" key ctrl+2  # back to Edit
shoot edit "$subject" '> 5000'

# Alt+F4, the program's Exit: the new project is unsaved, so it asks first.
# Save, Discard, Cancel: the focus starts on Save. On a loaded server a key
# may reach the box before its focus is set, so a close that did not end the
# program is tried again from the start while time is left.
deadline=$((SECONDS + bound))
shot=""
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  prompt=$(find_window '^Mattora 6 Pro$' 0)
  if [ -z "$prompt" ]; then
    xdotool windowfocus --sync "$window" key alt+F4 2>/dev/null || true
    prompt=$(find_window '^Mattora 6 Pro$' 10)
    [ -n "$prompt" ] || continue
  fi
  if [ -z "$shot" ]; then
    main=$window
    window=$prompt
    shoot save-question "$subject" '>= 0'
    window=$main
    shot=done
  fi
  xdotool windowfocus --sync "$prompt" key Tab space 2>/dev/null || true
  timeout 10 tail --pid="$pid" -f /dev/null || true
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running ${bound}s after the close" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=""
echo "exit code $status"
[ "$status" -eq 0 ]
