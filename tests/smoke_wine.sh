#!/usr/bin/env bash
# Smoke test of the Windows program as shipped: keytables.exe from the
# deployable folder (nothing on its PATH but what the folder holds) under
# Wine on a virtual X server. Its window "Form1" must be 400x211 at 274,177
# as Windows places it (tests/window_rect.cpp says how that is measured); a
# key typed into the left grid and a click on "Apply", sent as X input with
# xdotool, must reach the program, and the log grid must then show the
# accepted old key 0 alone (its glyph told from those of the keys the left
# grid showed, tests/cell_text.py). Each wait is for what the window shows,
# bounded by a time that, passed, fails the test. Leaves screen grabs in
# the folder SHOTS when it is given.
# Exits 77 (skipped) only when Xvfb, xdotool, ImageMagick or python3 is missing or
# Xvfb cannot start, and fails instead with KT_SMOKE_REQUIRED=1 (as CI sets
# it, tests/xvfb.sh). Any command that fails fails it; so does a screen grab
# that fails.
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
need Xvfb xdotool xwininfo import convert python3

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
cw=$(field Width) ch=$(field Height)

# What the cells show, read off a grab of the client area (tests/cell_text.py):
# the key cells of DBGrid1 (at 8,8: a 22 px indicator column, a 21 px title
# row, rows of 18 px) and of the log grid DBGrid2 (at 264,64), each less a
# margin of 2 or 3 px that the current cell's focus frame takes, as masks of
# their ink, in cell[w0] ... and cell[l0] ...; all of them in shown.
declare -A cell
shown=
grab_cells() {
  import -window root -crop "${cw}x${ch}+$x0+$y0" +repage "$work/now.png"
  [ -s "$work/now.png" ] || { echo "FAILED: the screen grab is empty"; exit 1; }
  local out name mask
  out=$(python3 "$(dirname "$0")/cell_text.py" ink "$work/now.png" \
        w0:33,33,58,11 w1:33,51,58,11 w2:33,69,58,11 l0:289,89,58,11 l1:289,107,58,11)
  while read -r name mask; do cell[$name]=$mask; done <<<"$out"
  shown=$out
}
# wait_until WHAT TEST...: grabs until TEST holds on two grabs in a row that
# show the same (the window is done drawing), polling; fails naming WHAT
# when 60 s pass first.
wait_until() {
  local what=$1 before= deadline=$((SECONDS + 60))
  shift
  while :; do
    grab_cells
    if [ "$shown" = "$before" ] && "$@"; then return 0; fi
    before=$shown
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  echo "FAILED: within 60 s: $what; the cells show:"
  echo "$shown"
  exit 1
}
keys_shown() { [ "${cell[w0]}" != - ] && [ "${cell[w1]}" != - ] && [ "${cell[w2]}" != - ]; }
typed_shown() { [ "${cell[w0]}" != - ] && [ "${cell[w0]}" != "$key0" ]; }
logged() { [ "${cell[l0]}" != - ]; }

wait_until "the working grid shows its three keys" keys_shown
cp "$work/now.png" "$work/before.png"
key0=${cell[w0]} key1=${cell[w1]} key2=${cell[w2]}
# Key 0 becomes 5: typed into its cell; then Apply. The key accepted is the
# old one, 0, and the log grid shows it, alone.
xdotool mousemove $((x0 + 8 + 60)) $((y0 + 8 + 35)) click 1
xdotool type --delay 50 5
wait_until "the typed 5 in the first row of the working grid" typed_shown
xdotool key Return
xdotool mousemove $((x0 + 264 + 28)) $((y0 + 32 + 12)) click 1
wait_until "a key in the log grid after Apply" logged
cp "$work/now.png" "$work/after.png"
import -window root "$work/window-after.png"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/before.png "$work"/after.png "$work"/window-after.png "$shots/"
fi

# The first row's new key, as the working grid now shows it, is the fourth
# glyph to tell the logged key by.
key5=${cell[w0]}
# A first row like none of them (status 1) fails, whatever its nearest guess.
which_status=0
verdict=$(python3 "$(dirname "$0")/cell_text.py" which "${cell[l0]}" 0="$key0" 1="$key1" 2="$key2" 5="$key5") ||
  which_status=$?
if [ "$which_status" -ne 0 ] || [ "${verdict%% *}" != 0 ] || [ "${cell[l1]}" != - ]; then
  like="most like: ${verdict:-nothing}"
  [ "$which_status" -eq 0 ] || like="like none of the keys shown (cell_text.py which: status $which_status; ${verdict:-no output})"
  echo "FAILED: after typing 5 on key 0 and Apply the log grid should show 0, alone; its first row is $like; its second row is ${cell[l1]}"
  echo "$shown"
  exit 1
fi
echo "the log grid shows the accepted key 0 alone after typing 5 on key 0 and Apply (likeness: ${verdict#* })"
