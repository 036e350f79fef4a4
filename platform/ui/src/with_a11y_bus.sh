#!/bin/sh
# Runs a test program on xcb under a virtual X server with the accessibility
# bus up, where QAccessible::isActive() holds and what the views tell
# assistive technology reaches QAccessible's update handler; the test is
# told it must find accessibility active (KT_A11Y_REQUIRED=1). Without the
# tools it skips (77), or fails where the test must run (KT_SMOKE_REQUIRED=1).
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool missing"
    [ "${KT_SMOKE_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
  fi
done
exec dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb KT_A11Y_REQUIRED=1 xvfb-run -a "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  exit "$status"' sh "$@"
