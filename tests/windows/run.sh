#!/usr/bin/env bash
# Builds the document core, tolvane-convert.exe and the Windows tests with mingw-w64 into BUILD
# and runs the tests under wine. Exits 77 (skipped), saying why, where mingw-w64, the GoogleTest
# sources or wine are missing or wine cannot start.
# Usage: run.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$1"
build="$2"

skip() {
  echo "SKIP: $*"
  exit 77
}

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  skip "no mingw-w64 compiler (Debian: g++-mingw-w64-x86-64-posix)"
[ -f /usr/src/googletest/CMakeLists.txt ] || skip "no GoogleTest sources (Debian: libgtest-dev)"
# shellcheck source=wine_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
find_wine || skip "no wine (Debian: wine64)"

mkdir -p "$build"
use_wine_prefix "$build/wineprefix"
# The converter needs no display.
unset DISPLAY WAYLAND_DISPLAY
trap stop_wine EXIT

if ! start_wine "$build/wine-start.log"; then
  cat "$build/wine-start.log"
  skip "wine cannot start here"
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DTOLVANE_GUI=OFF -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >"$build/configure.log"
cmake --build "$build" --target tolvane-convert windows_test -j 2 >"$build/build.log" ||
  { tail -50 "$build/build.log"; exit 1; }

exe="$build/cli/tolvane-convert.exe"
# One .exe: nothing but the system's own DLLs.
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)"
echo "tolvane-convert.exe imports:" $dlls
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | advapi32.dll | shell32.dll | msvcrt.dll | user32.dll) ;;
    *) echo "FAIL: tolvane-convert.exe needs $dll beside it" && exit 1 ;;
  esac
done

# The manifest that lets long names through, and the version the shell shows.
resources="$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null)"
for want in '1 24 /\* RT_MANIFEST \*/' '<longPathAware [^>]*>true<' 'VALUE "FileVersion"'; do
  grep -q -- "$want" <<<"$resources" || { echo "FAIL: tolvane-convert.exe's resources lack /$want/"; exit 1; }
done

timeout 900 "$wine" "$build/tests/windows/windows_test.exe" "$exe"
