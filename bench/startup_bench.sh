#!/usr/bin/env bash
# Time from starting the program to its window showing the loaded file, on a private Xvfb.
# Usage: startup_bench.sh TOLVANE_BINARY. Prints ROW lines for scripts/bench.
set -euo pipefail
binary="$1"
dir="${BENCH_DIR:-/tmp/tolvane-bench}"
mkdir -p "$dir"
unset QT_QPA_PLATFORM

export XDG_RUNTIME_DIR="$(mktemp -d)"
xvfb=""
for n in $(seq 71 89); do
  { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
  # -noreset: a server that resets when its last client leaves refuses the next run for a moment.
  Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    # Another server may start on the same number; the lock file names the one that won.
    if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      xvfb=$pid; export DISPLAY=":$n"; break 2
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
done
[ -n "$xvfb" ] || { echo "startup_bench: no Xvfb could be started" >&2; exit 1; }
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT

now() { date +%s.%N; }

# Seconds until a window named "$2" shows, and the peak resident size then, for `tolvane $1`.
measure() {
  local file="$1" title="$2" start pid end
  start=$(now)
  if [ -n "$file" ]; then "$binary" "$file" & else "$binary" & fi
  pid=$!
  local deadline=$(( $(date +%s) + 120 ))
  until xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
      echo "startup_bench: no window \"$title\" from $binary" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.005
  done
  end=$(now)
  peak=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  elapsed=$(echo "$end - $start" | bc -l)
}

best() {  # best of 3 runs: "seconds peak_mb"
  local b=999 p=0
  for _ in 1 2 3; do
    measure "$@"
    if (( $(echo "$elapsed < $b" | bc -l) )); then b=$elapsed; p=$peak; fi
  done
  echo "$b $p"
}

read -r bare bare_peak < <(best "" "Tolvane : Unix Text File Editor Version 1.3")
for mb in 1 100; do
  file="$dir/startup-$mb.txt"
  head -c "$((mb << 20))" /dev/zero | tr '\0' 'x' | fold -w 60 > "$file"
  read -r loaded loaded_peak < <(best "$file" "Tolvane: $file")
  ratio=$(echo "$loaded / $bare" | bc -l)
  printf 'ROW\tstart-up to the shown window with a file\t%d MB\t%.3f s\tstart-up to the empty window\t%.3f s\t%.2f\t%d MB resident (empty: %d MB)\n' \
    "$mb" "$loaded" "$bare" "$ratio" "$loaded_peak" "$bare_peak"
  rm -f "$file"
done
