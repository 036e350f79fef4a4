# Sourced by the smoke tests: start_xvfb WORK starts a virtual X server on a
# display it picks itself (-displayfd), sets xvfb_pid and exports DISPLAY
# once the server is ready; when it cannot start, the test is skipped
# (exit 77) with Xvfb's last words.
start_xvfb() {
  local work=$1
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
}
