#!/usr/bin/env bash
# The Windows installer under wine, in a prefix of its own: a silent install puts the files, the
# Start menu entry and the "Open with" and Apps entries in place without taking over a default
# the user chose; the installed editor opens a file; a silent uninstall takes back every file
# and key and leaves the user's own; /PATH, and only it, puts the converter on PATH. Builds the
# window (build_window.sh) and the installer (scripts/windows-installer) first. Exits 77
# (skipped), saying why, without the cached Qt for Windows, NSIS, wine or Xvfb.
# Usage: installer_test.sh SOURCE-DIR BUILD-DIR HOST-EXPORT-ICON
set -euo pipefail
src="$1"
build="$2"
icon_tool="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../scripts/lib.sh
source "$src/scripts/lib.sh"
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

command -v makensis >/dev/null || skip "no makensis (Debian: nsis)"
find_wine || skip "no wine (Debian: wine64)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "no Xvfb or xdotool"
status=0
bash "$here/build_window.sh" "$src" "$build" "$icon_tool" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || exit 1
work="$build/installer-test"
setup="$(bash "$src/scripts/windows-installer" "$build" "$work/out")" || fail "the installer was not made"
staged="$work/out/stage"

rm -rf "$work/prefix"
use_wine_prefix "$work/prefix"
cleanup() {
  stop_wine
  stop_private_display
}
trap cleanup EXIT
start_private_display "$work" || skip "no X server would start"
if ! start_wine "$work/wine-start.log"; then
  cat "$work/wine-start.log"
  skip "wine cannot start here"
fi
drive_c="$WINEPREFIX/drive_c"
# What a user set up before: .txt opens with another program, which also lists itself.
"$wine" reg add 'HKCU\Software\Classes\.txt' /ve /d otherfile /f >/dev/null
"$wine" reg add 'HKCU\Software\Classes\.txt\OpenWithProgids' /v Other.Editor /t REG_NONE /f >/dev/null
"$wine" reg add 'HKLM\Software\Classes\.ini' /ve /d inifile /f >/dev/null
"$wineserver" -w
registry_before="$work/registry-before.txt"
registry_keys() {
  # The key names of both hives, without the times wine writes beside them, where the installer
  # writes: file types and programs, the Apps list, its own key and the environment. Wine adds and
  # drops keys of its own elsewhere as programs start (NetworkCards, RunServices); a value naming
  # the program anywhere at all is looked for after the uninstall.
  cat "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | sed -n 's/^\(\[[^]]*\]\).*/\1/p' |
    grep -E '^\[(Software\\\\(Wow6432Node\\\\)?(Classes|Tolvane|Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall)|Environment|System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment)' |
    sort
}
registry_keys >"$registry_before"
path_before="$("$wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path | tr -d '\r' | sed -n 's/.*REG_[A-Z_]*SZ *//p')"

installed="$drive_c/Program Files/Tolvane"
timeout 120 "$wine" "$setup" /S || fail "the silent install failed"
"$wineserver" -w
for f in tolvane.exe tolvane-convert.exe LICENSE.txt tolvane.txt tolvane-convert.txt uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the install has no $f"
done
for f in tolvane.exe tolvane-convert.exe LICENSE.txt tolvane.txt tolvane-convert.txt; do
  cmp -s "$installed/$f" "$staged/$f" || fail "the installed $f is not the one staged"
done
link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tolvane.lnk"
[ -f "$link" ] || fail "no Start menu entry at $link"

query() { "$wine" reg query "$@" 2>/dev/null | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
entry="$(query "$uninstall_key")"
for value in DisplayName DisplayVersion Publisher EstimatedSize UninstallString QuietUninstallString; do
  grep -q "$value" <<<"$entry" || fail "the Apps entry has no $value: $entry"
done
version="$(sed -n 's/.*DisplayVersion *REG_SZ *//p' <<<"$entry")"
[ -n "$version" ] && grep -q "DisplayName *REG_SZ *Tolvane $version" <<<"$entry" ||
  fail "the Apps entry names no version: $entry"
query 'HKLM\Software\Classes\Applications\tolvane.exe\shell\open\command' | grep -q 'tolvane.exe" "%1"' ||
  fail "no Applications\\tolvane.exe open command"
for ext in .txt .log .cfg .ini .md .csv .sh .py .c .h; do
  query "HKLM\\Software\\Classes\\$ext\\OpenWithProgids" | grep -q 'Tolvane.TextFile' ||
    fail "$ext does not list Tolvane under OpenWithProgids"
done
# No default taken over, and no other program's entry touched.
query 'HKCU\Software\Classes\.txt' | grep -q 'REG_SZ *otherfile' || fail "the user's .txt default changed"
query 'HKCU\Software\Classes\.txt\OpenWithProgids' | grep -q Other.Editor || fail "another program's entry went"
query 'HKLM\Software\Classes\.ini' | grep -q 'REG_SZ *inifile' || fail "the machine's .ini default changed"
! query 'HKLM\Software\Classes\.md' | grep -q '(Default)\|<NO NAME>' || fail ".md was given a default"
path_now="$(query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path | sed -n 's/.*REG_[A-Z_]*SZ *//p')"
[ "$path_now" = "$path_before" ] || fail "PATH changed without the option: $path_now"

# The installed editor opens a file named on its command line.
printf 'one\r\ntwo\r\n' >"$drive_c/users/Public/opened.txt"
"$wine" "C:\\Program Files\\Tolvane\\tolvane.exe" 'C:\users\Public\opened.txt' >"$work/tolvane.log" 2>&1 &
editor=$!
window=""
for _ in $(seq 1 120); do
  window="$(xdotool search --name 'opened\.txt' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.5
done
kill "$editor" 2>/dev/null || true
"$wineserver" -k 2>/dev/null || true
wait "$editor" 2>/dev/null || true
[ -n "$window" ] || fail "the installed tolvane.exe showed no window naming the file ($(cat "$work/tolvane.log"))"
[ "$(cat "$drive_c/users/Public/opened.txt")" = "$(printf 'one\r\ntwo\r\n')" ] || fail "opening changed the file"

# A file of the user's beside the installed ones stays, and so does its folder.
printf 'mine\n' >"$installed/notes.txt.bak"
timeout 120 "$wine" "C:\\Program Files\\Tolvane\\uninstall.exe" /S || fail "the silent uninstall failed"
"$wineserver" -w
for f in tolvane.exe tolvane-convert.exe LICENSE.txt tolvane.txt tolvane-convert.txt uninstall.exe; do
  [ ! -e "$installed/$f" ] || fail "the uninstall left $f"
done
[ "$(cat "$installed/notes.txt.bak")" = mine ] || fail "the uninstall removed the user's file"
[ ! -e "$link" ] || fail "the uninstall left the Start menu entry"
registry_keys >"$work/registry-after.txt"
if ! diff "$registry_before" "$work/registry-after.txt" >"$work/registry.diff"; then
  cat "$work/registry.diff"
  fail "the registry's keys are not as they were before the install"
fi
! grep -qi 'tolvane' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" || fail "a value naming Tolvane is left"
query 'HKCU\Software\Classes\.txt\OpenWithProgids' | grep -q Other.Editor || fail "another program's entry went"

# With /PATH, and only then, the converter's folder joins PATH; the uninstall takes it back out.
rm -rf "$installed"
timeout 120 "$wine" "$setup" /S /PATH || fail "the silent install with /PATH failed"
"$wineserver" -w
path_now="$(query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path | sed -n 's/.*REG_[A-Z_]*SZ *//p')"
[ "$path_now" = "$path_before;C:\\Program Files\\Tolvane" ] || fail "/PATH gave PATH $path_now"
timeout 60 "$wine" cmd /c 'tolvane-convert --version' | tr -d '\r' | grep -q "^tolvane-convert $version$" ||
  fail "tolvane-convert is not found on PATH after /PATH"
timeout 120 "$wine" "C:\\Program Files\\Tolvane\\uninstall.exe" /S || fail "the second uninstall failed"
"$wineserver" -w
path_now="$(query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path | sed -n 's/.*REG_[A-Z_]*SZ *//p')"
[ "$path_now" = "$path_before" ] || fail "the uninstall left PATH as $path_now"
echo "installer: install, Open with, start, uninstall and PATH all as they should be"
