# The one rule the window benchmarks use for "the program is done": it has used under 5 ms of CPU
# (all its threads) in each of three tenths of a second in a row. Sourced by title_open.sh and
# wine_window.sh, so that every editor and both builds of ours end their timing alike.

# cpu_ms PID: CPU time used so far by every thread of PID, in milliseconds (0 once it is gone).
cpu_ms() {
  { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } |
    awk '{s += $1} END {printf "%d\n", s / 1000000}'
}

# wait_idle PID DEADLINE: returns once PID is idle by the rule above, setting idle_since (seconds
# since the epoch, with fractions) to when its quiet began; returns 1 when PID is gone or the
# clock passes DEADLINE (seconds since the epoch) first.
wait_idle() {
  local pid="$1" deadline="$2" last now_ms quiet=0 at
  last="$(cpu_ms "$pid")"
  idle_since="$(date +%s.%N)"
  while [ "$quiet" -lt 3 ]; do
    kill -0 "$pid" 2>/dev/null || return 1
    [ "$(date +%s)" -le "$deadline" ] || return 1
    at="$(date +%s.%N)"
    sleep 0.1
    now_ms="$(cpu_ms "$pid")"
    if [ $((now_ms - last)) -lt 5 ]; then
      [ "$quiet" -gt 0 ] || idle_since="$at"
      quiet=$((quiet + 1))
    else
      quiet=0
    fi
    last="$now_ms"
  done
}
