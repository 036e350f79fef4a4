# Sourced by the smoke tests. skip REASON ends a test that cannot run here:
# skipped (exit 77), or failed where the test must run (KT_SMOKE_REQUIRED=1,
# as CI sets it), so that a missing tool never lets CI pass without the
# smoke test. need TOOL... skips unless every TOOL is on the PATH.
# start_xvfb WORK starts a virtual X server (screen XVFB_SCREEN, 1024x768x24
# unless set) on a display it picks itself
# (-displayfd), sets xvfb_pid and exports DISPLAY once the server is ready,
# or skips with Xvfb's last words. find_form1 APP_LOG waits for the visible
# window Form1 and sets window and got ("WxH at X,Y"), or fails showing APP_LOG.
# wait_end PID SECONDS waits up to SECONDS for the process PID of ours to
# end and sets ended_status to its exit status; it returns 1 (and sets
# nothing) if PID still runs then.
# close_window WINDOW asks the X window WINDOW to close as a window manager
# would (WM_DELETE_WINDOW; python3 with libX11), or fails. stop PID ends a
# process of ours if it still runs (nothing for an empty PID). x_session makes the work folder $work and, at exit (x_session_end),
# stops $app_pid and $xvfb_pid and removes the folder.
stop() {
  [ -z "$1" ] || { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
}

x_session() {
  work=$(mktemp -d)
  xvfb_pid=
  app_pid=
  trap x_session_end EXIT
}

x_session_end() {
  stop "$app_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}

skip() {
  if [ "${KT_SMOKE_REQUIRED:-}" = 1 ]; then
    echo "FAILED: cannot run, and KT_SMOKE_REQUIRED=1 says it must: $*"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it; for the Windows tests, scripts/setup.sh windows)"
  done
}

start_xvfb() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$work/display" ] || skip "Xvfb could not start here: $(tail -n 3 "$work/xvfb.log")"
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

find_form1() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1 || true)
  if [ -z "$window" ]; then
    echo "FAILED: no visible window with the caption Form1"
    cat "$1"
    exit 1
  fi
  info=$(xwininfo -id "$window")
  field() { sed -n "s/^ *$1: *//p" <<<"$info" | head -n 1; }
  got="$(field Width)x$(field Height) at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')"
}

wait_end() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  ended_status=0
  wait "$1" || ended_status=$?
}

close_window() {
  python3 - "$1" <<'PY' || { echo "FAILED: could not send WM_DELETE_WINDOW"; exit 1; }
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}
