#!/usr/bin/env bash
# The window built for Windows (tolvane.exe under wine) against the Linux build, on one private
# Xvfb, the same files, interleaved runs after a warm-up, median of BENCH_RUNS (default 3):
#   start   from the program's start to its window mapped (no file)
#   open    from the start with a 100 MB Unix file to the window naming it with its text in
#   save    from Ctrl+S on that file (Unix Format, unchanged) to the file replaced on disk
# Usage: wine_window.sh SOURCE-DIR WINDOW-BUILD-DIR (tests/windows/build_window.sh made it)
set -euo pipefail
src="$1"
build="$2"
runs="${BENCH_RUNS:-3}"
linux_build="${BENCH_BUILD_DIR:-$src/build-bench}"
cmake -S "$src" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" --target tolvane -j 2 >/dev/null
linux_exe="$linux_build/app/tolvane"
windows_exe="$build/app/tolvane.exe"
[ -f "$windows_exe" ] || { echo "wine_window: no $windows_exe: run scripts/windows first" >&2; exit 1; }

# shellcheck source=../scripts/lib.sh
source "$src/scripts/lib.sh"
# shellcheck source=../tests/windows/wine_lib.sh
source "$src/tests/windows/wine_lib.sh"
find_wine
dir="$(mktemp -d "${BENCH_DIR:-/tmp}/tolvane-wine-window.XXXXXX")"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  stop_wine
  stop_private_display
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'echo "wine_window: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
start_private_display "$dir" || { echo "wine_window: no Xvfb could be started" >&2; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
use_wine_prefix "$build/wineprefix"
start_wine "$dir/wine-start.log"
# The wine server stays up between runs, as it is on Windows for the system: its start is not
# timed.
"$wineserver" -p 2>/dev/null || true

set +o pipefail
yes "$(printf '%058d' 0 | tr 0 x)" | head -c $((100 * 1024 * 1024 / 60 * 59)) >"$dir/big.src"
set -o pipefail
now() { date +%s.%N; }

# A window named exactly TITLE is mapped.
mapped() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
launch() {  # launch linux|wine ARG...: in $dir
  local kind="$1"
  shift
  if [ "$kind" = linux ]; then
    (cd "$dir" && exec "$linux_exe" "$@" </dev/null >/dev/null 2>&1) &
  else
    (cd "$dir" && exec "$wine" "$windows_exe" "$@" </dev/null >/dev/null 2>&1) &
  fi
  app_pid=$!
}
finish() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
wait_for() {  # wait_for COMMAND...: at most five minutes
  local deadline=$((SECONDS + 300))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "wine_window: gave up waiting for $*" >&2; exit 1; }
    sleep 0.01
  done
}

start_seconds() {  # start_seconds KIND
  local t0
  t0="$(now)"
  launch "$1"
  wait_for mapped "Tolvane : Unix Text File Editor Version 1.3"
  echo "$(now) - $t0" | bc
  finish
}
# The window names the file before its text is in: the program is done once idle_lib.sh's rule
# holds. Under wine the program's process is the one launched: wine's loader runs in it.
# shellcheck source=idle_lib.sh
source "$src/bench/idle_lib.sh"
settled() {
  wait_idle "$app_pid" $(($(date +%s) + 300)) || { echo "wine_window: the program never fell idle" >&2; exit 1; }
}
open_seconds() {
  local t0
  cp "$dir/big.src" "$dir/big.txt"
  t0="$(now)"
  launch "$1" big.txt
  wait_for mapped "Tolvane: big.txt"
  settled
  echo "$idle_since - $t0" | bc
  finish
}
replaced() { [ "$(stat -c %i "$dir/big.txt" 2>/dev/null)" != "$1" ]; }
save_seconds() {
  local t0 inode win
  cp "$dir/big.src" "$dir/big.txt"
  rm -f "$dir/big.txt.bak"
  inode="$(stat -c %i "$dir/big.txt")"
  launch "$1" big.txt
  wait_for mapped "Tolvane: big.txt"
  settled
  win="$(xdotool search --onlyvisible --name '^Tolvane: big.txt$' | head -n 1)"
  # No window manager hands out the keyboard here, and once a wine window that held it is gone the
  # display's focus is nowhere: it is given to the window as a window manager would.
  xdotool mousemove --window "$win" 300 200
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 1
  t0="$(now)"
  xdotool key ctrl+s
  wait_for replaced "$inode"
  echo "$(now) - $t0" | bc
  finish
  cmp -s "$dir/big.txt" "$dir/big.src" || { echo "wine_window: Save changed the file ($1)" >&2; exit 1; }
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

row() {  # row NAME FUNCTION
  local linux=() windows=() l w
  "$2" linux >/dev/null
  "$2" wine >/dev/null
  for _ in $(seq "$runs"); do
    linux+=("$("$2" linux)")
    windows+=("$("$2" wine)")
  done
  l="$(printf '%s\n' "${linux[@]}" | median)"
  w="$(printf '%s\n' "${windows[@]}" | median)"
  printf '  %-34s %8.2f s %8.2f s %8.2f\n' "$1" "$l" "$w" "$(echo "$w / $l" | bc -l)"
}

printf 'tolvane.exe under wine against the Linux build, median of %s, one Xvfb\n' "$runs"
printf '  %-34s %10s %10s %8s\n' "" "Linux" "wine" "ratio"
row "start to window mapped" start_seconds
row "open 100 MB (start to text in)" open_seconds
row "Save of 100 MB (Ctrl+S to renamed)" save_seconds
# What the ratio holds besides the program: under wine each file and window call is a request to
# the wine server, a separate process, and every picture goes through wine's X11 driver; the
# reads and writes themselves are Linux's. A Windows machine has neither cost, and its own.
echo "  (wine's share: a wine-server round trip per file and window call, drawing through wine's X11 driver)"
