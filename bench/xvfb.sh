# Sourced: starts a private Xvfb and exports DISPLAY; the caller's EXIT trap calls stop_xvfb.
start_xvfb() {
  xvfb=""
  for n in $(seq 71 89); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    # -noreset: a server that resets when its last client leaves refuses the next run for a moment.
    Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 200); do
      # Another server may start on the same number; the lock file names the one that won.
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        xvfb=$pid; export DISPLAY=":$n"; return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "no Xvfb could be started" >&2
  return 1
}
stop_xvfb() { [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true; }
