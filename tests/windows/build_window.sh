#!/usr/bin/env bash
# Cross-builds tolvane.exe, tolvane-convert.exe and the window test's helper into BUILD on the Qt
# for Windows that scripts/windows-qt left in its cache, and checks that tolvane.exe needs no DLL
# beside it. Exits 77 (skipped), saying why, where that Qt or mingw-w64 is missing.
# Usage: build_window.sh SOURCE-DIR BUILD-DIR HOST-EXPORT-ICON
set -euo pipefail
src="$1"
build="$2"
icon_tool="$3"

skip() {
  echo "SKIP: $*"
  exit 77
}

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  skip "no mingw-w64 compiler (Debian: g++-mingw-w64-x86-64-posix)"
cache="$(bash "$src/scripts/windows-qt" --find 2>/dev/null)" ||
  skip "no Qt for Windows in the cache: scripts/windows builds it once (about 20 minutes)"
[ -x "$icon_tool" ] || { echo "FAIL: no icon tool at $icon_tool (a Linux build's export_icon)"; exit 1; }

mkdir -p "$build"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Qt's toolchain file wraps ours, so that find_package looks in the Qt install.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$cache/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQSCINTILLA_INCLUDE_DIR="$cache/qscintilla/include" \
  -DQSCINTILLA_LIBRARY="$cache/qscintilla/lib/libqscintilla2_qt6.a" \
  -DTOLVANE_HOST_EXPORT_ICON="$icon_tool" "${launcher[@]}" >"$build/configure.log" 2>&1 ||
  { tail -30 "$build/configure.log"; exit 1; }
cmake --build "$build" --target tolvane tolvane-convert window_helper \
  -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >"$build/build.log" 2>&1 ||
  { grep -m 20 -B 2 -A 8 'error' "$build/build.log" || tail -50 "$build/build.log"; exit 1; }

exe="$build/app/tolvane.exe"
# One .exe: nothing but DLLs every Windows has.
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)"
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | ole32.dll | oleaut32.dll | \
      comdlg32.dll | comctl32.dll | imm32.dll | winmm.dll | ws2_32.dll | uxtheme.dll | dwmapi.dll | \
      msvcrt.dll | version.dll | netapi32.dll | userenv.dll | winspool.drv | shlwapi.dll | \
      setupapi.dll | wtsapi32.dll | d3d9.dll | d3d11.dll | dxgi.dll | dwrite.dll | d2d1.dll | \
      authz.dll | mpr.dll | api-ms-win-*) ;;
    *) echo "FAIL: tolvane.exe needs $dll beside it"; exit 1 ;;
  esac
done
# The subsystem is the GUI's (2), not the console's (3): no console window opens with it.
subsystem="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Subsystem\s*//p')"
case "$subsystem" in
  00000002*) ;;
  *) echo "FAIL: tolvane.exe has subsystem '$subsystem', not the GUI's"; exit 1 ;;
esac
# Its resources, as the shell and the loader read them: the icon, the version of this build, and
# the manifest's common controls, DPI awareness and long paths.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
resources="$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null)"
for want in '"IDI_ICON1" 14 /\* RT_GROUP_ICON \*/' "VALUE \"FileVersion\", \"$version\"" \
  '1 24 /\* RT_MANIFEST \*/' 'Microsoft.Windows.Common-Controls"" version=""6.0.0.0' \
  '>PerMonitorV2, PerMonitor<' '<longPathAware [^>]*>true<'; do
  grep -q -- "$want" <<<"$resources" || { echo "FAIL: tolvane.exe's resources lack /$want/"; exit 1; }
done
echo "built $exe"
