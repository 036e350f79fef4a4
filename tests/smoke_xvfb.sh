#!/usr/bin/env bash
# Smoke test of the real program: starts keytables under a virtual X server
# and finds its window by caption and size, closes it as a window manager
# would, then checks the framed size under openbox. Exits 77 (skipped) only
# when a tool it needs is not there or Xvfb cannot start, and fails instead
# with KT_SMOKE_REQUIRED=1 (tests/xvfb.sh). Any command that fails fails it.
# Usage: smoke_xvfb.sh path/to/keytables
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
exe=$1

. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool xwininfo xprop python3 openbox

x_session

start_xvfb "$work"

"$exe" >"$work/app.log" 2>&1 &
app_pid=$!

find_form1 "$work/app.log"
if [ "$got" != "400x211 at 274,177" ]; then
  echo "FAILED: window Form1 is $got, expected 400x211 at 274,177"
  exit 1
fi
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "FAILED: keytables ended on its own"
  exit 1
fi
echo "found window Form1 ($window), $got"

# Close it as a window manager would (WM_DELETE_WINDOW): the program must
# end on its own, with status 0, having destroyed its window.
close_window "$window"
if ! wait_end "$app_pid" 30; then
  echo "FAILED: keytables still runs 30 s after its window was closed"
  exit 1
fi
status=$ended_status
app_pid=
if [ "$status" -ne 0 ]; then
  echo "FAILED: keytables ended with status $status after its window was closed"
  cat "$work/app.log"
  exit 1
fi
echo "closed: keytables ended with status 0"

# Where a window manager is installed, the outer size (frame included) is
# still 400x211 at 274,177, and the client area is smaller by the frame.
openbox >"$work/wm.log" 2>&1 &
wm_pid=$!
trap 'stop "$wm_pid"; x_session_end' EXIT
# A window manager announces itself on the root window once it manages windows.
# Bounds, not waits: under a loaded machine the window manager can take many
# seconds to come up and to frame the window, and only running past a bound fails.
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAILED: openbox did not start managing windows within 60 s"; cat "$work/wm.log"; exit 1; }
  sleep 0.05
done
"$exe" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1 || true)
[ -n "$window" ] || { echo "FAILED: no visible window Form1 under a window manager"; cat "$work/app.log" "$work/wm.log"; exit 1; }
outer=
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ' || true)
  if [ -n "$extents" ]; then
    IFS=, read -r left right top bottom <<<"$extents"
    info=$(xwininfo -id "$window")
    outer="$(( $(field Width) + left + right ))x$(( $(field Height) + top + bottom )) at $(( $(field 'Absolute upper-left X') - left )),$(( $(field 'Absolute upper-left Y') - top ))"
    [ "$outer" = "400x211 at 274,177" ] && break
  fi
  sleep 0.05
done
if [ "$outer" != "400x211 at 274,177" ]; then
  echo "FAILED: under a window manager Form1 is ${outer:-unframed}, expected 400x211 at 274,177 with its frame"
  xprop -id "$window" _NET_FRAME_EXTENTS WM_STATE _NET_WM_STATE || true
  cat "$work/wm.log" "$work/app.log"
  exit 1
fi
echo "framed by a window manager: $outer, client area $(field Width)x$(field Height)"
