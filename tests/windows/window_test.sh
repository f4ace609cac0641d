#!/usr/bin/env bash
# Builds tolvane.exe on the cached Qt for Windows (build_window.sh) and drives it under wine on a
# private Xvfb with xdotool: a Japanese name from the command line, PC Format + Save with its
# .bak, a UTF-16LE file with é in its name through Qt's Open dialog saved back unchanged by
# Ctrl+S, a Windows-1252 file saved in Unix format, the read-only attribute and a file held open
# without sharing in the error box, New File and Save as, another program's change asked about and
# reloaded, the About window, and Exit's question. Exits 77 (skipped), saying why, where that Qt,
# mingw-w64, wine or the X tools are missing.
# Usage: window_test.sh SOURCE-DIR BUILD-DIR HOST-EXPORT-ICON
# WINDOW_TEST_SHOTS=DIR keeps a screenshot of every stage in DIR.
set -uo pipefail
src="$1"
build="$2"
icon_tool="$3"
timeout_s="${WINDOW_TEST_TIMEOUT:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

skip() {
  echo "SKIP: $*"
  exit 77
}

for tool in Xvfb xdpyinfo xwininfo xprop xdotool import openbox cmp od; do
  command -v "$tool" >/dev/null 2>&1 ||
    skip "'$tool' is not installed (xvfb, x11-utils, xdotool, imagemagick, openbox)"
done
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"
find_wine || skip "no wine (Debian: wine64)"

status=0
bash "$here/build_window.sh" "$src" "$build" "$icon_tool" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || exit 1
exe="$build/app/tolvane.exe"
helper="$build/tests/windows/window_helper.exe"

# shellcheck source=../../scripts/lib.sh
source "$src/scripts/lib.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wine-window.XXXXXX")"
app_pid=""
hold_pid=""
wm_pid=""
stage="setup"
cleanup() {
  local pid
  for pid in "$app_pid" "$hold_pid" "$wm_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  stop_wine
  stop_private_display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_private_display "$work" || skip "no Xvfb could be started on :71..:99"
unset WAYLAND_DISPLAY
# A window manager hands the keyboard to the window that comes up, as on a user's desktop.
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
wm_pid=$!
# Names reach wine as UTF-8; the program's own arguments come from the wide command line.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
use_wine_prefix "$build/wineprefix"
if ! start_wine "$work/wine-start.log"; then
  cat "$work/wine-start.log"
  skip "wine cannot start here"
fi

test_name=windows_window
# shellcheck source=../e2e/x_session.sh
source "$src/tests/e2e/x_session.sh"

fail() {
  local dir="${WINDOW_TEST_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wine-failure.XXXXXX")}"
  mkdir -p "$dir"
  echo "windows_window: FAIL in stage '$stage': $*" >&2
  import -window root "$dir/failure-${stage// /_}.png" >/dev/null 2>&1 &&
    echo "windows_window: screenshot: $dir/failure-${stage// /_}.png" >&2
  echo "windows_window: visible windows:" >&2
  visible_windows | sed 's/^/  /' >&2
  [ -s "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
  exit 1
}

stage_shot() {
  [ -n "${WINDOW_TEST_SHOTS:-}" ] || return 0
  mkdir -p "$WINDOW_TEST_SHOTS"
  import -window root "$WINDOW_TEST_SHOTS/$1.png" >/dev/null 2>&1
}

wait_window() {  # wait_window NAME: shown and holding the keyboard; sets win
  poll "a window named '$1'" has_window "$1"
  win="$(window_named "$1")"
  # Wine hands the keyboard to a new window through the window manager; where that has not
  # happened after a while, the window is activated as a click on it would.
  local deadline=$((SECONDS + 5))
  until focused_named "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      xdotool windowactivate "$win" 2>/dev/null || true
      poll "the window '$1' to take the keyboard" focused_named "$1"
      return 0
    fi
    sleep 0.2
  done
}

# in_work COMMAND...: a Windows program run in the test's folder (Z:\tmp\...).
in_work() { (cd "$work" && "$wine" "$@"); }

start_program() {
  (cd "$work" && exec "$wine" "$exe" "$@" </dev/null >>"$work/app.log" 2>&1) &
  app_pid=$!
}

# box_text NAME: the text of the message box NAME, which copies itself on Ctrl+C as Windows'
# own boxes do.
box_text() {
  wait_window "$1"
  xdotool key ctrl+c
  sleep 0.3
  in_work "$helper" clipboard 2>>"$work/app.log" | tr -d '\r'
}

# expect_box NAME TEXT: the box NAME says TEXT; Return closes it.
expect_box() {
  local text
  text="$(box_text "$1")"
  case "$text" in
    *"$2"*) ;;
    *) fail "the box '$1' says '$text', not '$2'" ;;
  esac
  xdotool key Return
  poll "the box '$1' to close" lacks_window "$1"
}


# Client coordinates of the middles of the controls.
unix_format=(250 440)
pc_format=(250 464)
save=(440 434)
save_as=(440 470)
new_file=(360 434)
open=(522 434)
editor=(300 200)
help_button=(146 452)
exit_button=(656 452)

poll "openbox to manage the display" wm_running
note_root_and_wm

# The test's folder as the program names it: wine's drive Z: is the Unix root.
windows_work="Z:${work//\//\\}"
# open_by_dialog NAME: Open, Yes to the question, NAME pasted into Qt's dialog (typing would
# depend on the keyboard layout wine sees), and the window naming the file; the dialog starts in
# the current folder, and the caption shows the full name it took.
open_by_dialog() {
  local caption="Tolvane: $windows_work\\$1"
  click "$main" "${open[@]}"
  wait_window Confirm
  xdotool key y
  wait_window Open
  in_work "$helper" copy "$1" || fail "the helper could not put '$1' on the clipboard"
  xdotool key ctrl+a ctrl+v Return
  poll "the caption '$caption'" has_window "$caption"
  poll "the main window to have the keyboard" focused_named "$caption"
}

# ---- 1. a Japanese name from the command line; PC Format + Save --------------------------------
stage="japanese name, pc format, save"
jp="日本語のメモ.txt"
printf 'first line\nsecond line, café\n' >"$work/$jp"
cp "$work/$jp" "$work/jp.original"
printf 'first line\r\nsecond line, café\r\n' >"$work/jp.expected"
start_program "$jp"
wait_window "Tolvane: $jp"
main="$win"
stage_shot 1-loaded
click "$main" "${pc_format[@]}"
click "$main" "${save[@]}"
poll "Save to write $jp and its .bak" \
  eval 'same_bytes "$work/$jp" "$work/jp.expected" && same_bytes "$work/$jp.bak" "$work/jp.original"'
expect_bytes "$work/$jp" "$work/jp.expected" "the text with CR LF line breaks"
expect_bytes "$work/$jp.bak" "$work/jp.original" "the original LF bytes"
# The window looks at its file again when it comes to the front: its own save is no outside change.
sleep 1.5
lacks_window Confirm || fail "a question came up after the window's own Save"
stage_shot 1-saved
echo "windows_window: 1 ok: '$jp' from the command line, PC Format, Save: CR LF file and its .bak"

# ---- 2. a UTF-16LE file with é in its name through Qt's Open dialog; Ctrl+S unchanged ---------
stage="utf-16 file opened by the dialog, ctrl+s"
u16="résumé-utf16.txt"
printf '\xff\xfeh\x00\xe9\x00\r\x00\n\x00\x42\x30\r\x00\n\x00' >"$work/$u16"
cp "$work/$u16" "$work/u16.original"
open_by_dialog "$u16"
xdotool key ctrl+s
poll "Ctrl+S to write $u16.bak" same_bytes "$work/$u16.bak" "$work/u16.original"
expect_bytes "$work/$u16" "$work/u16.original" "its own bytes, unchanged"
stage_shot 2-saved
echo "windows_window: 2 ok: '$u16' typed into Qt's Open dialog; Ctrl+S writes its UTF-16LE bytes back unchanged"

# ---- 2a. a Windows-1252 PC file saved in Unix format: its own bytes, only the CRs gone ----------
stage="windows-1252 file, unix format"
printf 'caf\xe9 \x80 \x93quoted\x94\r\nsecond\r\n' >"$work/ansi.txt"
cp "$work/ansi.txt" "$work/ansi.original"
printf 'caf\xe9 \x80 \x93quoted\x94\nsecond\n' >"$work/ansi.expected"
open_by_dialog ansi.txt
click "$main" "${unix_format[@]}"
click "$main" "${save[@]}"
poll "Save to write ansi.txt and its .bak" \
  eval 'same_bytes "$work/ansi.txt" "$work/ansi.expected" && same_bytes "$work/ansi.txt.bak" "$work/ansi.original"'
expect_bytes "$work/ansi.txt" "$work/ansi.expected" "its Windows-1252 bytes with LF line breaks"
echo "windows_window: 2a ok: a Windows-1252 PC file, Unix Format, Save: its bytes kept, CR LF to LF"

# ---- 3. the read-only attribute ----------------------------------------------------------------
stage="read-only file"
printf 'locked\n' >"$work/locked.txt"
cp "$work/locked.txt" "$work/locked.original"
in_work "$helper" readonly locked.txt || fail "the helper could not set the read-only attribute"
open_by_dialog locked.txt
click "$main" "${pc_format[@]}"
click "$main" "${save[@]}"
stage_shot 3-refused
expect_box tolvane "File access denied."
expect_bytes "$work/locked.txt" "$work/locked.original" "its bytes after the refused Save"
[ ! -e "$work/locked.txt.bak" ] || fail "the refused Save left locked.txt.bak"
echo "windows_window: 3 ok: Save of a read-only file: 'File access denied.', the file as it was"

# ---- 4. a file held open without sharing -------------------------------------------------------
stage="file held without sharing"
printf 'held\n' >"$work/held.txt"
cp "$work/held.txt" "$work/held.original"
open_by_dialog held.txt
(cd "$work" && exec "$wine" "$helper" hold held.txt released >"$work/hold.out" 2>&1) &
hold_pid=$!
poll "the helper to hold held.txt" grep -q held "$work/hold.out"
click "$main" "${pc_format[@]}"
click "$main" "${save[@]}"
expect_box tolvane "I/O error 32"
touch "$work/released"
wait "$hold_pid"
hold_pid=""
expect_bytes "$work/held.txt" "$work/held.original" "its bytes after the failed Save"
echo "windows_window: 4 ok: Save of a file held open without sharing: the error box with code 32"

# ---- 5. New File, typed text, Save as through Qt's dialog ---------------------------------------
stage="new file and save as"
typed="typed é.txt"
printf 'first\nsecond\n' >"$work/typed.expected"
click "$main" "${new_file[@]}"
wait_window Confirm
xdotool key y
poll "the caption 'Tolvane: New File'" has_window "Tolvane: New File"
click "$main" "${editor[@]}"
poll "the main window to take the keyboard back" focused_named "Tolvane: New File"
xdotool type --delay 5 first
xdotool key Return
xdotool type --delay 5 second
click "$main" "${save_as[@]}"
wait_window "Save As"
in_work "$helper" copy "$typed" || fail "the helper could not put '$typed' on the clipboard"
xdotool key ctrl+a ctrl+v Return
poll "the caption 'Tolvane: $windows_work\\$typed'" has_window "Tolvane: $windows_work\\$typed"
poll "Save as to write $typed" same_bytes "$work/$typed" "$work/typed.expected"
expect_bytes "$work/$typed" "$work/typed.expected" "the typed lines in Unix format with a final LF"
[ ! -e "$work/$typed.bak" ] || fail "Save as of a new document made a backup"
stage_shot 5-saved-as
echo "windows_window: 5 ok: New File, typed two lines, Save as '$typed' through Qt's dialog: LF file, no .bak"

# ---- 6. another program changes the file: asked, reloaded, saved back as it is now -------------
stage="outside change"
sleep 1.1  # a later modification time than the save's, on any file system
printf 'from another program\n' >"$work/$typed"
cp "$work/$typed" "$work/typed.outside"
text="$(box_text Confirm)"
case "$text" in
  *"has been changed by another program. Reload it?"*) ;;
  *) fail "the question about the outside change says '$text'" ;;
esac
xdotool key y
poll "the Confirm box to go after Yes" lacks_window Confirm
poll "the main window to have the keyboard" focused_named "Tolvane: $windows_work\\$typed"
click "$main" "${pc_format[@]}"
click "$main" "${save[@]}"
printf 'from another program\r\n' >"$work/typed.pc"
poll "Save to write the reloaded text in PC format" same_bytes "$work/$typed" "$work/typed.pc"
expect_bytes "$work/$typed.bak" "$work/typed.outside" "the other program's bytes"
echo "windows_window: 6 ok: an outside change asks to reload; Yes reads it, and Save writes that text"

# ---- 7. the About window -----------------------------------------------------------------------
stage="about"
click "$main" "${help_button[@]}"
wait_window "About Nembra"
stage_shot 7-about
xdotool key Return
poll "the About window to close" lacks_window "About Nembra"
echo "windows_window: 7 ok: Help shows the About window; its OK closes it"

# ---- 8. Exit asks ------------------------------------------------------------------------------
stage="exit"
click "$main" "${exit_button[@]}"
text="$(box_text Confirm)"
case "$text" in *"Are you sure?"*) ;; *) fail "Exit asked '$text'" ;; esac
xdotool key n
poll "the Confirm box to go after No" lacks_window Confirm
sleep 1
ended && fail "the program ended although Exit was answered No"
click "$main" "${exit_button[@]}"
wait_window Confirm
xdotool key y
poll "the program to end" ended
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the program ended with exit code $rc"
echo "windows_window: 8 ok: Exit asks 'Are you sure?'; No keeps the program, Yes ends it with 0"

stage="done"
echo "windows_window: all paths passed"
