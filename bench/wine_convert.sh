#!/usr/bin/env bash
# tolvane-convert --unix on 100 MB of CR LF text: the Windows build under wine against the Linux
# build, on the same file, median of BENCH_RUNS (default 5) interleaved runs after a warm-up.
# Usage: wine_convert.sh SOURCE-DIR WINDOWS-BUILD-DIR
set -euo pipefail
src="$1"
build="$2"
runs="${BENCH_RUNS:-5}"
linux_build="${BENCH_BUILD_DIR:-$src/build-bench}"
cmake -S "$src" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" --target tolvane-convert -j 2 >/dev/null
linux_exe="$linux_build/cli/tolvane-convert"
windows_exe="$build/cli/tolvane-convert.exe"

# shellcheck source=../tests/windows/wine_lib.sh
source "$src/tests/windows/wine_lib.sh"
find_wine || { echo "wine_convert: no wine (Debian: wine64)" >&2; exit 1; }
use_wine_prefix "$build/wineprefix"
unset DISPLAY WAYLAND_DISPLAY
start_wine /dev/null
# Keeps the wine server up between runs, as it is for a Windows program: its start is not timed.
"$wineserver" -p 2>/dev/null || true

dir="${BENCH_DIR:-/tmp/tolvane-bench}"
mkdir -p "$dir"
source_file="$dir/wine-crlf.src"
trap 'rm -f "$dir"/wine-crlf.*; stop_wine' EXIT
set +o pipefail
yes "$(printf '%058d' 0 | tr 0 x)" | head -c $((100 * 1024 * 1024 / 60 * 59)) | sed 's/$/\r/' \
  >"$source_file"
set -o pipefail

# Seconds for one conversion of a fresh copy of the file.
time_one() {  # time_one COMMAND...
  cp "$source_file" "$dir/wine-crlf.txt"
  rm -f "$dir/wine-crlf.txt.bak"
  local start end
  start=$(date +%s.%N)
  "$@" -q --unix "$dir/wine-crlf.txt"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_one "$linux_exe" >/dev/null
time_one "$wine" "$windows_exe" >/dev/null
linux_times=()
wine_times=()
for _ in $(seq "$runs"); do
  linux_times+=("$(time_one "$linux_exe")")
  wine_times+=("$(time_one "$wine" "$windows_exe")")
done
linux_median="$(printf '%s\n' "${linux_times[@]}" | median)"
wine_median="$(printf '%s\n' "${wine_times[@]}" | median)"
size_mb=$(($(stat -c %s "$source_file") / 1000000))
printf 'tolvane-convert --unix, %s MB CR LF, median of %s\n' "$size_mb" "$runs"
printf '  Linux build:          %.3f s\n' "$linux_median"
printf '  Windows build (wine): %.3f s\n' "$wine_median"
printf '  ratio wine/Linux:     %.2f\n' "$(echo "$wine_median / $linux_median" | bc -l)"
