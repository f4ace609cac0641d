# shellcheck shell=bash
# Sourced by the scripts and by the tests that run the real program on X; sets no shell options.

# The Debian packages, by what needs them. build: the editor and tolvane-convert (the README names
# these for a plain cmake build). run: starting the real program on a private display, as the
# end-to-end test, the screenshots and the benchmarks do. test: the test suite beyond those.
# windows: the Windows build of tolvane-convert, its tests under wine, its zip and its installer
# (nsis). package: the Debian package and its checks.
build_packages=(cmake g++ make pkg-config qt6-base-dev libqscintilla2-qt6-dev libgl-dev qt6-svg-dev libeditorconfig-dev)
run_packages=(xvfb xdotool x11-utils imagemagick openbox fonts-liberation)
# git: the tests of git's eol attribute (they skip without it); editorconfig and pre-commit:
# EditorConfig's own command line and pre-commit, which the converter's tests take as the
# reference and run its hooks through; strace counts the converter's system calls in its benchmark
test_packages=(libgtest-dev clang-format git editorconfig pre-commit dos2unix util-linux bsdextrautils bc time strace)
windows_packages=(g++-mingw-w64-x86-64-posix wine64 zip groff-base nsis)
package_packages=(dpkg-dev lintian desktop-file-utils appstream)

# How long apt waits for another package manager (an automatic update) to let go of its lock.
apt_lock_timeout=600

# ensure_packages PACKAGE...: installs those of the Debian packages that are missing, as root or
# through sudo, and says which; waits for another apt or dpkg to finish first. Fails when apt-get
# does.
ensure_packages() {
    local p missing=() sudo=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "$(basename "$0"): installing ${missing[*]}" >&2
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" \
            install -y -qq --no-install-recommends "${missing[@]}"
}

# start_private_display LOG_DIR: starts an Xvfb of our own on a free number, so that no desktop
# and no window manager takes part, exports DISPLAY and sets xvfb_pid; stop_private_display ends
# it (call it from the caller's EXIT trap). Returns 1 when no server would start.
start_private_display() {
    local log_dir="$1" n deadline
    xvfb_pid=""
    for n in $(seq 71 99); do
        { [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; } && continue
        # -noreset: a server that resets when its last client leaves refuses the next program for a moment.
        Xvfb ":$n" -noreset -nolisten tcp -screen 0 1280x1024x24 </dev/null >"$log_dir/xvfb-$n.log" 2>&1 &
        xvfb_pid=$!
        deadline=$((SECONDS + 10))
        while kill -0 "$xvfb_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
            # Another server may answer on the same number; the lock file names the one that won.
            if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X${n}-lock")" = "$xvfb_pid" ] &&
                DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    return 1
}

stop_private_display() {
    [ -n "${xvfb_pid:-}" ] || return 0
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    return 0
}
