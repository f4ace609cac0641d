# shellcheck shell=bash
# Sourced by the tests that drive a real program on a private X display with xdotool: finding its
# windows by name, the keyboard's owner, clicks, waiting, and byte checks of what it wrote. The
# caller defines fail MESSAGE (which ends the test), timeout_s, test_name and app_pid.

# poll DESCRIPTION COMMAND...: retries COMMAND until it succeeds or the timeout passes.
poll() {
    local what="$1"
    shift
    local deadline=$((SECONDS + timeout_s))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${timeout_s}s waiting for $what"
        sleep 0.1
    done
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# note_root_and_wm: the root window counts as visible to xdotool, and the window manager's own
# window names it; neither is the program's. Once the window manager runs.
note_root_and_wm() {
    root_window="$(($(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-fA-F]*\).*/\1/p')))"
    wm_window="$(($(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # *//p')))"
}

top_windows() {
    xdotool search --onlyvisible --name '.*' 2>/dev/null |
        grep -vx -e "${root_window:-0}" -e "${wm_window:-0}"
}

visible_windows() {  # one line per visible window with a name (frames have none): ID NAME
    local w name
    for w in $(top_windows); do
        name="$(xdotool getwindowname "$w" 2>/dev/null)"
        [ -n "$name" ] && echo "$w $name"
    done
}

# window_named NAME: prints the id of the visible window with exactly that name.
window_named() {
    local w
    for w in $(top_windows); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

has_window() { window_named "$1" >/dev/null; }
lacks_window() { ! window_named "$1" >/dev/null; }

# The keys xdotool sends go to the window with the input focus.
focused_named() {
    local w
    w="$(window_named "$1")" || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]
}

click() {  # click WINDOW X Y, in the window's client coordinates
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

ended() {  # the program has exited (a zombie counts: wait will collect it)
    [ ! -e "/proc/$app_pid" ] || [ "$(awk '{print $3}' "/proc/$app_pid/stat" 2>/dev/null)" = Z ]
}

same_bytes() { [ -f "$1" ] && cmp -s "$1" "$2"; }

expect_bytes() {  # expect_bytes FILE EXPECTED_FILE WHAT
    same_bytes "$1" "$2" && return 0
    echo "$test_name: expected $3 ($1):" >&2
    od -c "$2" | head -40 >&2
    echo "$test_name: found:" >&2
    if [ -f "$1" ]; then od -c "$1" | head -40 >&2; else echo "  (no such file)" >&2; fi
    fail "$1 does not hold $3"
}
