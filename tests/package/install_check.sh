#!/usr/bin/env bash
# install_check.sh DEB VERSION: unpacks the package into a temporary root as dpkg would install it,
# checks what it holds and what it says of itself, and starts the unpacked programs: tolvane-convert
# (where the package has it) must tell VERSION, and tolvane's window must show on a private Xvfb.
set -uo pipefail
deb="$1" version="$2"
timeout_s="${INSTALL_CHECK_TIMEOUT:-30}"

skip() {
    echo "SKIP: $*"
    exit 77
}
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for tool in dpkg-deb identify Xvfb xdpyinfo xdotool; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "'$tool' is not installed (dpkg, imagemagick, xvfb, x11-utils, xdotool): run scripts/setup"
done
[ -f "$deb" ] || skip "no package at $deb: the package_built test was skipped (dpkg-dev missing)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-install.XXXXXX")" || exit 1
app_pid=""
# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x could not unpack $deb"; exit 1; }

# ---- what the package says of itself -----------------------------------------------------------

[ "$(dpkg-deb -f "$deb" Package)" = tolvane ] || fail "the package is not named tolvane"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "the package's version is '$(dpkg-deb -f "$deb" Version)', the project's is '$version'"
[ "$(basename "$deb")" = "tolvane_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] ||
    fail "the file name $(basename "$deb") is not tolvane_VERSION_ARCH.deb"
# Worked out by dpkg-shlibdeps from what the programs link: the editor needs Qt's widgets and
# QScintilla, so both must be there.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libc6 libqt6widgets6 libqscintilla2-qt6 fonts-liberation; do
    [[ "$depends" == *"$library"* ]] || fail "Depends names no $library"
done

# ---- what it holds -----------------------------------------------------------------------------

share="$root/usr/share"
for file in usr/bin/tolvane usr/share/applications/tolvane.desktop \
    usr/share/doc/tolvane/copyright usr/share/icons/hicolor/scalable/apps/tolvane.svg; do
    [ -f "$root/$file" ] || fail "the package holds no /$file"
done
ls "$share"/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "the package holds no metainfo"
for size in 32 48 64 128 256; do
    png="$share/icons/hicolor/${size}x${size}/apps/tolvane.png"
    if [ ! -f "$png" ]; then
        fail "the package holds no ${size}x${size} icon"
    elif [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" != "${size}x${size}" ]; then
        fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$png" 2>&1)"
    fi
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/tolvane.svg" 2>/dev/null ||
    fail "the scalable icon is no SVG"
# Every program has its man page, compressed without a name or time stamp in the header.
for program in "$root"/usr/bin/*; do
    page="$share/man/man1/$(basename "$program").1.gz"
    if [ ! -f "$page" ]; then
        fail "$(basename "$program") has no man page"
    elif ! gzip -t "$page" || [ "$(od -An -tu1 -j3 -N1 "$page" | tr -d ' ')" != 0 ]; then
        fail "$(basename "$page") is not a plain gzip -n file"
    fi
done

# ---- the unpacked programs run -----------------------------------------------------------------

convert="$root/usr/bin/tolvane-convert"
if [ -x "$convert" ]; then
    told="$("$convert" --version 2>&1)"
    rc=$?
    echo "tolvane-convert --version: $told"
    [ "$rc" -eq 0 ] || fail "tolvane-convert --version ended with exit code $rc"
    grep -qw -- "${version//./\\.}" <<<"$told" || fail "tolvane-convert --version does not tell $version"
else
    echo "note: the package has no tolvane-convert; its --version is not checked"
fi

start_private_display "$work" || { echo "FAIL: no Xvfb could be started on :71..:99"; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

caption="Tolvane : Unix Text File Editor Version $version"
(cd "$work" && exec "$root/usr/bin/tolvane" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
deadline=$((SECONDS + timeout_s))
shown=""
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
    if xdotool search --onlyvisible --name "^${caption//./\\.}\$" >/dev/null 2>&1; then
        shown=yes
        break
    fi
    sleep 0.1
done
if [ -n "$shown" ]; then
    echo "the unpacked tolvane showed its window '$caption'"
else
    fail "the unpacked tolvane showed no window '$caption' within ${timeout_s}s"
    sed 's/^/  tolvane: /' "$work/app.log"
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS: $(basename "$deb") unpacks, holds its files and runs"
