#!/usr/bin/env bash
# The window stays on the screen: keytables at scale 2 (QT_SCALE_FACTOR=2)
# on a 1280x800 virtual X server, where the screen is 640x400 to the program
# and the designed place (400x211 at 274,177) would put 34 of its pixels past
# the right edge. The window must keep its size and lie on the screen, moved
# left just enough: 800x422 device pixels at 480,354. Skipped (77) as
# tests/xvfb.sh says when a tool is missing.
# Usage: placement_xvfb.sh path/to/keytables
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
exe=$1

. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool xwininfo

x_session

XVFB_SCREEN=1280x800x24 start_xvfb "$work"
QT_SCALE_FACTOR=2 "$exe" >"$work/app.log" 2>&1 &
app_pid=$!

find_form1 "$work/app.log"
if [ "$got" != "800x422 at 480,354" ]; then
  echo "FAILED: at scale 2 on 1280x800 window Form1 is $got, expected 800x422 at 480,354 (moved onto the screen, same size)"
  exit 1
fi
echo "at scale 2 on 1280x800 window Form1 is $got: on the screen, at its size"
