#!/usr/bin/env bash
# Drives the real tolvane binary on a private Xvfb display with xdotool: the wiring between X11,
# Qt's real dialogs and the window that the offscreen tests cannot see.
#
# usage: e2e_test.sh PATH_TO_TOLVANE VERSION
# E2E_SHOTS=DIR keeps a screenshot of every stage in DIR, to check by eye where the clicks land.
set -uo pipefail

bin="${1:-}"
version="${2:-}"
timeout_s="${E2E_TIMEOUT:-15}"

fail_early() {
    echo "end_to_end: FAIL: $*" >&2
    exit 1
}

[ -n "$bin" ] && [ -n "$version" ] || fail_early "no program or version given (usage: $0 PATH_TO_TOLVANE VERSION)"
[ -x "$bin" ] || fail_early "program '$bin' is missing or not executable: build the tolvane target first"
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
for tool in Xvfb xdpyinfo xwininfo xprop xdotool import openbox cmp od; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail_early "'$tool' is not installed (xvfb, x11-utils, xdotool, imagemagick, openbox): run scripts/setup"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-e2e.XXXXXX")" || fail_early "mktemp failed"
xvfb_pid=""
wm_pid=""
app_pid=""
stage="setup"

cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [ -n "$wm_pid" ] && kill -0 "$wm_pid" 2>/dev/null; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

shot() {  # shot FILE: the whole screen
    import -window root "$1" >/dev/null 2>&1
}

fail() {
    local dir
    dir="${E2E_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/tolvane-e2e-failure.XXXXXX")}"
    mkdir -p "$dir"
    local png="$dir/failure-${stage// /_}.png"
    echo "end_to_end: FAIL in stage '$stage': $*" >&2
    if [ -n "$xvfb_pid" ] && shot "$png"; then
        echo "end_to_end: screenshot: $png" >&2
    else
        echo "end_to_end: no screenshot could be taken" >&2
    fi
    echo "end_to_end: visible windows:" >&2
    visible_windows | sed 's/^/  /' >&2
    if [ -s "$work/app.log" ]; then
        echo "end_to_end: program output:" >&2
        sed 's/^/  /' "$work/app.log" >&2
    fi
    exit 1
}

stage_shot() {
    [ -n "${E2E_SHOTS:-}" ] || return 0
    mkdir -p "$E2E_SHOTS"
    shot "$E2E_SHOTS/${1}.png"
}

test_name=end_to_end
# shellcheck source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# ---- the display -------------------------------------------------------------------------------

# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
start_private_display "$work" ||
    fail_early "no Xvfb could be started on :71..:99"

# The program must use xcb on this display, and keep Qt's settings out of the user's home.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# A real window manager frames the windows, as on a user's desktop: where the frame goes and
# whether the keyboard follows the windows are part of what is tested.
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
wm_pid=$!

# ---- the program and its windows ---------------------------------------------------------------

start_program() {  # in the temporary folder, where the file dialogs start
    (cd "$work" && exec "$bin" "$@" </dev/null >>"$work/app.log" 2>&1) &
    app_pid=$!
}

poll "openbox to manage the display" wm_running
note_root_and_wm
[ "$root_window" -gt 0 ] || fail_early "xwininfo did not name the root window"

wait_window() {  # wait_window NAME: waits until it is shown and has the keyboard; sets win
    poll "a window named '$1' with the keyboard focus" focused_named "$1"
    win="$(window_named "$1")"
}

expect_exit_0() {
    poll "the program to end" ended
    wait "$app_pid"
    local rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc, expected 0"
}

# answer_confirm KEY: the "Are you sure?" box is up and takes KEY.
answer_confirm() {
    wait_window Confirm
    xdotool key "$1"
    poll "the Confirm box to go after '$1'" lacks_window Confirm
}

# type_file_name DIALOG PATH: the file-name field of Qt's dialog has the focus when it opens.
type_file_name() {
    wait_window "$1"
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    poll "the '$1' dialog to take the name and close" lacks_window "$1"
}


# Client coordinates of the middles of the controls.
unix_format=(250 440)
pc_format=(250 464)
save=(440 434)
save_as=(440 470)
new_file=(360 434)
open=(522 434)
exit_button=(656 452)
editor=(300 200)

# ---- 1. a PC file saved in Unix format ---------------------------------------------------------
stage="save pc file as unix"
pc="$work/pc.txt"
printf 'one\r\ntwo\r\n' >"$pc"
cp "$pc" "$work/pc.original"
printf 'one\ntwo\n' >"$work/pc.expected"
start_program "$pc"
wait_window "Tolvane: $pc"
main="$win"
stage_shot 1-loaded
# The frame sits at the form's (3, 3), so the title bar is on the screen; the client area keeps
# its size. _NET_FRAME_EXTENTS is what the window manager added: left, right, top, bottom.
frame_in_place() {
    local info x y w h extents left top
    # xwininfo, not xdotool, whose position of a reparented window counts the frame twice.
    info="$(xwininfo -id "$main" 2>/dev/null)"
    x="$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')"
    y="$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')"
    w="$(echo "$info" | sed -n 's/^ *Width: *//p')"
    h="$(echo "$info" | sed -n 's/^ *Height: *//p')"
    extents="$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')"
    [ -n "$x" ] && [ -n "$extents" ] || return 1
    left="$(echo "$extents" | cut -d, -f1)"
    top="$(echo "$extents" | cut -d, -f3)"
    echo "client at ($x, $y) ${w}x$h, frame extents $extents" >"$work/frame"
    [ "$top" -gt 0 ] && [ $((x - left)) -eq 3 ] && [ $((y - top)) -eq 3 ] &&
        [ "$w" -eq 729 ] && [ "$h" -eq 493 ]
}
poll "the frame at (3, 3) with a 729 x 493 client area" frame_in_place
echo "end_to_end: 0 ok: under openbox the frame is at (3, 3), the client area 729 x 493 ($(cat "$work/frame"))"
click "$main" "${unix_format[@]}"
click "$main" "${save[@]}"
poll "Save to write $pc and its .bak" \
    eval 'same_bytes "$pc" "$work/pc.expected" && same_bytes "$pc.bak" "$work/pc.original"'
expect_bytes "$pc" "$work/pc.expected" "the text with LF line breaks"
expect_bytes "$pc.bak" "$work/pc.original" "the original CR LF bytes"
stage_shot 1-saved
echo "end_to_end: 1 ok: a PC file started from the command line, Unix Format, Save: LF file and .bak"

# ---- 2. New File, typed text, Save as ----------------------------------------------------------
stage="new file and save as"
typed="$work/typed.txt"
printf 'first\nsecond\n' >"$work/typed.expected"
click "$main" "${new_file[@]}"
stage_shot 2-confirm
answer_confirm y
poll "the caption 'Tolvane: New File'" has_window "Tolvane: New File"
click "$main" "${editor[@]}"
# The typing goes to the window with the keyboard, which the Confirm box held a moment ago.
poll "the main window to take the keyboard back" focused_named "Tolvane: New File"
xdotool type --delay 5 first
xdotool key Return
xdotool type --delay 5 second
click "$main" "${save_as[@]}"
wait_window "Save As"
stage_shot 2-save-dialog
type_file_name "Save As" "$typed"
poll "the caption 'Tolvane: $typed'" has_window "Tolvane: $typed"
poll "Save as to write $typed" same_bytes "$typed" "$work/typed.expected"
expect_bytes "$typed" "$work/typed.expected" "the typed lines in Unix format with a final LF"
[ ! -e "$typed.bak" ] || fail "Save as of a new document made a backup $typed.bak"
stage_shot 2-saved
echo "end_to_end: 2 ok: New File after Yes, typed two lines, Save as through Qt's dialog: LF file, no .bak"

# ---- 3. Open through the dialog ----------------------------------------------------------------
stage="open"
other="$work/other.txt"
printf 'alpha\nbeta\n' >"$other"
click "$main" "${open[@]}"
answer_confirm y
wait_window Open
stage_shot 3-open-dialog
type_file_name Open "$other"
poll "the caption 'Tolvane: $other'" has_window "Tolvane: $other"
stage_shot 3-opened
echo "end_to_end: 3 ok: Open after Yes, name typed into Qt's dialog: the caption names the file"

# ---- 3a. a typed name through a link is the system's, not folded --------------------------------
stage="open link/../f.txt"
mkdir -p "$work/real/inner"
ln -s real/inner "$work/link"
printf 'folded\n' >"$work/f.txt"
printf 'through the link\n' >"$work/real/f.txt"
click "$main" "${open[@]}"
answer_confirm y
wait_window Open
type_file_name Open "$work/link/../f.txt"
poll "the caption 'Tolvane: $work/link/../f.txt'" has_window "Tolvane: $work/link/../f.txt"
stage_shot 3a-opened-through-link
click "$main" "${open[@]}"
answer_confirm y
wait_window Open
type_file_name Open "$other"
poll "the caption 'Tolvane: $other'" has_window "Tolvane: $other"
echo "end_to_end: 3a ok: Open takes a typed link/../f.txt as typed, and a full path of an existing file"

# ---- 3b. the file changed on disk: Save asks, No writes nothing, Yes saves ---------------------
stage="save over an outside change"
printf 'changed elsewhere\n' >"$other"
cp "$other" "$work/other.changed"
printf 'alpha\nbeta\n' >"$work/other.expected"
click "$main" "${save[@]}"
stage_shot 3b-question
answer_confirm n
# No must write nothing; give a wrong save the time to happen.
sleep 0.5
expect_bytes "$other" "$work/other.changed" "the other program's text after No"
[ ! -e "$other.bak" ] || fail "Save answered No made a backup $other.bak"
# Save is still offered: clicking it asks again.
click "$main" "${save[@]}"
answer_confirm y
poll "Save to write $other and its .bak" \
    eval 'same_bytes "$other" "$work/other.expected" && same_bytes "$other.bak" "$work/other.changed"'
stage_shot 3b-saved
echo "end_to_end: 3b ok: file changed on disk, Save answered No leaves it; Yes saves, the .bak keeps the change"

# ---- 3c. the keyboard's Save after a format change -----------------------------------------------
stage="ctrl+s after a format change"
cp "$other" "$work/other.original"
printf 'alpha\r\nbeta\r\n' >"$work/other.expected"
click "$main" "${pc_format[@]}"
poll "the main window to have the keyboard" focused_named "Tolvane: $other"
xdotool key ctrl+s
poll "Ctrl+S to write $other in PC format" same_bytes "$other" "$work/other.expected"
expect_bytes "$other" "$work/other.expected" "the text with CR LF line breaks"
expect_bytes "$other.bak" "$work/other.original" "the LF original"
stage_shot 3c-saved-by-key
echo "end_to_end: 3c ok: PC Format, then Ctrl+S: CR LF file on disk and the LF original in .bak"

# ---- 4. Exit, first refused, then confirmed ----------------------------------------------------
stage="exit"
click "$main" "${exit_button[@]}"
answer_confirm n
# Answering No must leave the program running; give a wrong exit the time to happen.
for _ in $(seq 10); do
    ended && fail "the program ended although Exit was answered No"
    sleep 0.1
done
has_window "Tolvane: $other" || fail "the main window is gone after Exit was answered No"
click "$main" "${exit_button[@]}"
answer_confirm y
expect_exit_0
echo "end_to_end: 4 ok: Exit answered No keeps the program; answered Yes ends it with exit code 0"

# ---- 5. start-up with a missing file -----------------------------------------------------------
stage="missing file at start-up"
start_program "$work/missing.txt"
caption="Tolvane : Unix Text File Editor Version $version"
wait_window "$caption"
main="$win"
# The file is looked for when the window is first activated, which has happened once the window
# has the focus; an error box would come up at once. Watch for one for a moment.
for _ in $(seq 20); do
    others="$(visible_windows | grep -v "^$main ")"
    [ -z "$others" ] || fail "a window besides the main one appeared: $others"
    has_window "$caption" || fail "the start-up caption changed"
    sleep 0.1
done
stage_shot 5-started
click "$main" "${exit_button[@]}"
expect_exit_0
echo "end_to_end: 5 ok: a missing start-up file is passed over in silence; Exit asks nothing, exit code 0"

stage="done"
echo "end_to_end: all paths passed"
