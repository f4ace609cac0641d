# Sourced by the scripts that run the real program on X: start_private_display LOG_DIR starts an
# Xvfb of our own on a free number, so that no desktop and no window manager takes part, exports
# DISPLAY and sets xvfb_pid (the caller kills it). Returns 1 when no server would start.
start_private_display() {
    local log_dir="$1" n deadline
    xvfb_pid=""
    for n in 91 92 93 94 95 96 97 98 99; do
        [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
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
