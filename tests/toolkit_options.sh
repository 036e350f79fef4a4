#!/usr/bin/env bash
# The program hands its command line to the toolkit: Qt's own options
# (here -platform and -style) take effect, and -platform wins over
# QT_QPA_PLATFORM. No display needed: the platforms are offscreen or none.
# Any command that fails unexpectedly fails the test.
# Usage: toolkit_options.sh path/to/keytables
set -Eeuo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND (status $?)"' ERR
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# command line does; the program must start and keep running until
# stopped, and the toolkit must have read -style too.
rc=0
QT_QPA_PLATFORM=nosuch timeout 2 "$exe" -platform offscreen -style nosuchstyle -reverse >"$work/b.log" 2>&1 || rc=$?
if [ "$rc" -ne 124 ]; then
  echo "FAILED: with -platform offscreen the program ended by itself (exit $rc):"; cat "$work/b.log"; status=1
elif ! grep -q "invalid style override 'nosuchstyle'" "$work/b.log"; then
  echo "FAILED: -style did not reach the toolkit:"; cat "$work/b.log"; status=1
fi

if [ "$status" -eq 0 ]; then echo "the toolkit took -platform and -style from the command line"; fi
exit "$status"
