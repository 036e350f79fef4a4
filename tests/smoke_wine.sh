#!/usr/bin/env bash
# Smoke test of the Windows program as shipped: keytables.exe from the
# deployable folder (nothing on its PATH but what the folder holds) under
# Wine on a virtual X server. Its window "Form1" must be 400x211 at 274,177
# as Windows places it (tests/window_rect.cpp says how that is measured); a key typed into the left grid and a click on "Apply", sent as
# X input with xdotool, must reach the program and change what the log grid
# shows. Leaves screen grabs in the folder SHOTS when it is given.
# Exits 77 (skipped) only when Xvfb, xdotool or ImageMagick is missing or
# Xvfb cannot start, and fails instead with KT_SMOKE_REQUIRED=1 (as CI sets
# it, tests/xvfb.sh). Any command that fails fails it; so does a screen grab
# or comparison that fails.
# Usage: smoke_wine.sh WINE DEPLOY_FOLDER WINDOW_RECT_EXE WINEPREFIX [SHOTS]
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
wine=$1 deploy=$2 rect_tool=$3
export WINEPREFIX=$4
shots=${5:-}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset WINEPATH
wineserver=$(dirname "$wine")/wineserver

. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool xwininfo import compare

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true  # none left running is fine
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# A prefix of the test's own, made before there is a display (a few seconds
# the first time), so that nothing of its making waits on the screen.
# Whether it worked shows below, when the program starts from it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (unset DISPLAY; timeout 120 "$wine" wineboot --init >/dev/null 2>&1 || true; timeout 60 "$wineserver" -w || true)
fi

start_xvfb "$work"

# The server first and apart, so that it never holds the output of a
# command below open after that command ended (one already running for
# this prefix serves as well).
"$wineserver" -p10 </dev/null >/dev/null 2>&1 || true

# Started from elsewhere, so nothing is found through the current folder.
(cd "$work" && exec "$wine" "$deploy/keytables.exe" >"$work/app.log" 2>&1) &

rect_status=0
timeout 60 "$wine" "$rect_tool" Form1 >"$work/rect.txt" 2>&1 || rect_status=$?
got=$(tr -d '\r' <"$work/rect.txt")
[ "$rect_status" -eq 0 ] || got="${got:-not found} (window_rect ended with status $rect_status)"
case "$got" in
  "visible 400x211 at 274,177; "*) echo "Form1 as Windows sees it: $got" ;;
  *) echo "FAILED: window Form1: ${got:-not found}, expected it visible as 400x211 at 274,177"; cat "$work/app.log"; exit 1 ;;
esac

# Without a window manager, Wine's X window is the client area.
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1 || true)
[ -n "$window" ] || { echo "FAILED: no X window Form1"; exit 1; }
info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$info" | head -n 1; }
x0=$(field 'Absolute upper-left X') y0=$(field 'Absolute upper-left Y')

# Client-area places from the stored layout: the log grid DBGrid2 at
# 264,64 (121x97), Button1 "Apply" at 264,32 (57x25), and the first data
# row of DBGrid1 (at 8,8) below its title row.
grab() {
  import -window root -crop "121x97+$((x0 + 264))+$((y0 + 64))" +repage "$1"
  [ -s "$1" ] || { echo "FAILED: the screen grab $1 is empty"; exit 1; }
}
sleep 1
grab "$work/log-before.png"
xdotool mousemove $((x0 + 8 + 60)) $((y0 + 8 + 35)) click 1
sleep 0.3
xdotool type --delay 50 5
xdotool key Return
sleep 0.3
xdotool mousemove $((x0 + 264 + 28)) $((y0 + 32 + 12)) click 1
sleep 1
grab "$work/log-after.png"
import -window root "$work/window-after.png"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/*.png "$shots/"
fi

# compare exits 0 for alike, 1 for different and 2 when it could not
# compare; it prints the number of pixels that differ.
compare_status=0
differ=$(compare -metric AE "$work/log-before.png" "$work/log-after.png" null: 2>&1) || compare_status=$?
if [ "$compare_status" -gt 1 ] || ! [[ $differ =~ ^[0-9]+$ ]]; then
  echo "FAILED: could not compare the grabs of the log grid (status $compare_status): $differ"
  exit 1
fi
if [ "$differ" -eq 0 ]; then
  echo "FAILED: the log grid looks the same before and after the apply"
  exit 1
fi
echo "the log grid changed after typing 5 on key 0 and Apply: $differ pixels differ"
