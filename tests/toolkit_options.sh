#!/usr/bin/env bash
# The program hands its command line to the toolkit: Qt's own options
# (here -platform and -style) take effect, and -platform wins over
# QT_QPA_PLATFORM. The second case runs on a virtual X server: the program
# started with -platform xcb must show its window, then end with status 0
# when it is closed. Waits only for what it waits for, each wait bounded by
# a time that, passed, fails the test. Skipped (77) as tests/xvfb.sh says
# when a tool is missing. Any command that fails unexpectedly fails it.
# Usage: toolkit_options.sh path/to/keytables
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
exe=$1

. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool python3

x_session
status=0

# A platform that does not exist, named only on the command line: the
# toolkit must refuse to start with it (ignored, the program would run on
# offscreen until the timeout) and end with a failure status.
rc=0
QT_QPA_PLATFORM=offscreen timeout 20 "$exe" -platform nosuch >"$work/a.log" 2>&1 || rc=$?
if [ "$rc" -eq 0 ] || [ "$rc" -eq 124 ] || ! grep -q 'Could not find the Qt platform plugin "nosuch"' "$work/a.log"; then
  echo "FAILED: -platform nosuch was not taken (exit $rc):"; cat "$work/a.log"; status=1
fi

# The other way round: the environment names no usable platform, the
# command line does; the program must start on it, show its window and keep
# running until closed, and the toolkit must have read -style too.
start_xvfb "$work"
QT_QPA_PLATFORM=nosuch "$exe" -platform xcb -style nosuchstyle -reverse >"$work/b.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1 || true)
if [ -z "$window" ]; then
  echo "FAILED: with -platform xcb no window Form1 showed within 60 s:"; cat "$work/b.log"; exit 1
fi
close_window "$window"
wait_end "$app_pid" 30 || { echo "FAILED: keytables still runs 30 s after its window was closed"; exit 1; }
rc=$ended_status
app_pid=
if [ "$rc" -ne 0 ]; then
  echo "FAILED: with -platform xcb the program ended with status $rc after its window was closed:"; cat "$work/b.log"; status=1
elif ! grep -q "invalid style override 'nosuchstyle'" "$work/b.log"; then
  echo "FAILED: -style did not reach the toolkit:"; cat "$work/b.log"; status=1
fi

if [ "$status" -eq 0 ]; then echo "the toolkit took -platform and -style from the command line"; fi
exit "$status"
