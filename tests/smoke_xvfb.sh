#!/usr/bin/env bash
# Smoke test of the real program: starts keytables under a virtual X server
# and finds its window by caption and size. Exits 77 (skipped) only when
# Xvfb or the X tools are not there or Xvfb cannot start.
# Usage: smoke_xvfb.sh path/to/keytables
set -u
exe=$1

for tool in Xvfb xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "SKIPPED: Xvfb could not start here: $(tail -n 3 "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"

"$exe" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
  echo "FAILED: no visible window with the caption Form1"
  cat "$work/app.log"
  exit 1
fi
info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$info" | head -n 1; }
got="$(field Width)x$(field Height) at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')"
if [ "$got" != "400x211 at 274,177" ]; then
  echo "FAILED: window Form1 is $got, expected 400x211 at 274,177"
  exit 1
fi
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "FAILED: keytables ended on its own"
  exit 1
fi
echo "found window Form1 ($window), $got"
