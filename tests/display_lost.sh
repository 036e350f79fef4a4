#!/usr/bin/env bash
# When there is no display to show the window on, the program says so and
# ends with status 1, never by an abort or a crash: started with DISPLAY
# unset, with DISPLAY naming no server, with QT_QPA_PLATFORM or -platform
# naming no plugin, it prints the toolkit's message and what to do; with its
# X server killed under the open window, it ends with status 1 and nothing
# but the toolkit's words on the broken connection (no crash, and under the
# sanitizers no report). Skipped (77) as tests/xvfb.sh says when a tool is
# missing. Any command that fails unexpectedly fails it.
# Usage: display_lost.sh path/to/keytables
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
exe=$1

. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool xwininfo

x_session
status=0

# expect_refused WHAT TOOLKIT_WORDS COMMAND...: COMMAND ends with status 1
# within 20 s, its output holds TOOLKIT_WORDS and the advice, and no abort.
expect_refused() {
  local what=$1 words=$2
  shift 2
  local rc=0
  timeout 20 "$@" >"$work/out.log" 2>&1 || rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAILED: $what: exit status $rc, expected 1:"; cat "$work/out.log"; status=1
  elif ! grep -qF "$words" "$work/out.log"; then
    echo "FAILED: $what: the toolkit's words \"$words\" are missing:"; cat "$work/out.log"; status=1
  elif ! grep -qF "xvfb-run -a $exe" "$work/out.log"; then
    echo "FAILED: $what: no word on what to do:"; cat "$work/out.log"; status=1
  else
    echo "$what: status 1, with the toolkit's message and what to do"
  fi
}

no_plugin="no Qt platform plugin could be initialized"
expect_refused "DISPLAY unset" "could not connect to display" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe"

# A display that no server serves: far above the numbers servers pick for
# themselves (from 0 up, as the other tests' do), and with no socket.
gone=
for n in $(seq $((5000 + $$ % 4000)) 9999); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { gone=":$n"; break; }
done
[ -n "$gone" ] || skip "no free display number to name"
expect_refused "DISPLAY naming no server" "could not connect to display" \
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$gone" "$exe"

start_xvfb "$work"
expect_refused "QT_QPA_PLATFORM=nosuchplugin" "$no_plugin" env QT_QPA_PLATFORM=nosuchplugin "$exe"
expect_refused "-platform nosuch" 'Could not find the Qt platform plugin "nosuch"' \
  env -u QT_QPA_PLATFORM "$exe" -platform nosuch

# The X server goes while the window is open: the toolkit ends the program
# from inside its event loop.
env -u QT_QPA_PLATFORM "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
find_form1 "$work/app.log"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
wait_end "$app_pid" 30 || { echo "FAILED: keytables still runs 30 s after its X server was killed"; exit 1; }
rc=$ended_status
app_pid=
if [ "$rc" -ne 1 ]; then
  echo "FAILED: with its X server killed the program ended with status $rc, expected 1:"; cat "$work/app.log"; status=1
elif grep -qE "ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|Segmentation|Aborted" "$work/app.log"; then
  echo "FAILED: the end of the program after its X server went was not clean:"; cat "$work/app.log"; status=1
else
  echo "X server killed under the window: status 1, $(grep -c . "$work/app.log") line(s) of output"
fi
exit "$status"
