#!/usr/bin/env bash
# The built program with --version, --help and an unknown option, with no
# display at all and the X11 platform asked for: each must answer on the
# right stream with its exit status and never start the toolkit (which,
# without a display, would fail instead). With a runner (Wine's, for the
# Windows build), the program runs through it, a window program whose
# output still reaches the streams it was given.
# Usage: command_line.sh path/to/keytables [runner]
set -uo pipefail
exe=$1
runner=(${2:+"$2"})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run() {  # expected-status stdout-pattern stderr-pattern args...
  local want=$1 outpat=$2 errpat=$3 rc=0
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 60 "${runner[@]}" "$exe" "$@" >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAILED: keytables $* exited $rc, not $want"; status=1
  fi
  if [ -n "$outpat" ] && ! grep -qE -- "$outpat" "$work/out"; then
    echo "FAILED: keytables $*: stdout lacks /$outpat/"; status=1
  fi
  if [ -z "$outpat" ] && [ -s "$work/out" ]; then echo "FAILED: keytables $*: stdout not empty"; status=1; fi
  if [ -n "$errpat" ] && ! grep -qE -- "$errpat" "$work/err"; then
    echo "FAILED: keytables $*: stderr lacks /$errpat/"; status=1
  fi
  if [ -z "$errpat" ] && [ -s "$work/err" ]; then echo "FAILED: keytables $*: stderr not empty"; status=1; fi
  if [ "$status" -ne 0 ]; then echo "--- stdout:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"; fi
}
run 0 '^keytables [0-9]+\.[0-9]+' '' --version
run 0 '^Usage: keytables' '' --help
run 0 '-platform NAME' '' -reverse --help
run 2 '' "^keytables: unknown option '--frobnicate'" --frobnicate
run 2 '' "needs a value" -platform
if [ "$status" -eq 0 ]; then echo "--version, --help and an unknown option answered without a display"; fi
exit "$status"
