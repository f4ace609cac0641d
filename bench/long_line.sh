#!/usr/bin/env bash
# One file of one long line, opened on X11 by Tolvane and by geany in turn (Tolvane, geany,
# Tolvane ...), each worked as a user would with xdotool: the time to the text shown, to a click
# in the text, to End, to five notches of a horizontal wheel back from the end, the CPU it uses
# per second afterwards while the caret sits in the line (its blink), the time to a typed letter,
# to Backspace, Return and a paste of 1 KB there, to a click below it, a wheel notch down, a drag
# of the vertical scroll bar, Ctrl+End, a letter typed at the end and Find Next, each until the
# editor is idle again. The times come from the editor's own CPU account
# (/proc/PID/task/*/schedstat), sampled every 0.1 s: "idle again" is the moment from which it
# uses under 50 ms of CPU in a second, so the figures are good to about 0.1 s. Needs DISPLAY
# (scripts/lib.sh starts a private Xvfb), xdotool and xclip.
#
# usage: long_line.sh RUNS FILE SIZE_TEXT TOLVANE_BINARY [TYPE]
# TYPE "no" leaves out every edit (on 50 MB a letter costs geany most of a minute).
# Prints ROW lines for scripts/bench: median (min-max) of Tolvane's runs, geany's median, and
# the median of the ratios taken pair by pair.
set -uo pipefail
runs="$1" file="$2" size="$3" tolvane="$4" type="${5:-yes}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
metrics=(show click end scroll idle key back return paste below wheel drag ctrl_end end_key find)
# How long to wait for idle: the show lays the whole line out and a typed letter again, so it
# gets twice the show's time, up to a minute; the other steps should take under a second, and an
# editor still busy after six has not gone idle. geany 1.38 never goes idle once a line of 10 MB
# is shown (its caret blinks in the line), so its rows there are the limits, marked ">=".
limit=6
show_limit=60

now() { date +%s.%N; }
cpu_ms() {  # CPU milliseconds of process $1, every thread
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s / 1000000}'
}
# Seconds from $2 (a time from `now`) to the moment from which process $1 uses under 50 ms of CPU
# in a second. An editor not idle so by $3 seconds gets "$3+": some never go idle on a long line
# (geany 1.38 keeps most of a core busy while its caret is in one). Each second is measured
# between samples, however long a loaded machine takes to sample.
until_idle() {
  local pid="$1" since="$2" limit="$3" samples result=""
  samples=$(mktemp)
  echo "$(now) $(cpu_ms "$pid")" >"$samples"
  while [ -z "$result" ]; do
    sleep 0.1
    echo "$(now) $(cpu_ms "$pid")" >>"$samples"
    result=$(awk -v since="$since" -v limit="$limit" '
      { t[NR] = $1; c[NR] = $2 }
      END {
        j = 1
        for (i = 1; i <= NR; i++) {
          while (j <= NR && t[j] < t[i] + 1) j++
          if (t[i] - since > limit) { print limit "+"; exit }
          if (j > NR) exit
          if (c[j] - c[i] < 50) { d = t[i] - since; printf "%.3f\n", d < 0 ? 0 : d; exit }
        }
      }' "$samples")
  done
  rm -f "$samples"
  echo "$result"
}

# key KEY...: to the window with the focus, as a keyboard would (XTEST; an event sent to a window
# by name is one that Qt may ignore).
key() { xdotool key "$@"; }

# session NAME TITLE_REGEX CLICK_X CLICK_Y TYPE COMMAND...: one run, one line of figures into
# $out/runs-NAME. TYPE "yes" also types a letter (last: on a long line it lays the line out again).
session() {
  local name="$1" title="$2" cx="$3" cy="$4" type="$5"
  shift 5
  local t0 pid win notice show click end scroll key_s=- c0 idle edits=(- - -) end_key=- rest=()
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until win=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1) && [ -n "$win" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "long_line: $name ended early" >&2; return 1; }
    sleep 0.05
  done
  show=$(until_idle "$pid" "$t0" "$show_limit")
  echo "long_line: $name shown in $show s" >&2
  # Tolvane tells once that a line over 4 MB makes editing slow; the box waits for its OK.
  notice=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Information$' 2>/dev/null | head -n 1)
  if [ -n "$notice" ]; then
    xdotool windowfocus "$notice" 2>/dev/null; sleep 0.3; key Return
    until_idle "$pid" "$(now)" "$limit" >/dev/null
  fi
  xdotool windowfocus "$win" 2>/dev/null; sleep 0.3  # --sync can wait for ever
  eval "$(xdotool getwindowgeometry --shell "$win")"
  t0=$(now); xdotool mousemove $((X + cx)) $((Y + cy)) click 1
  click=$(until_idle "$pid" "$t0" "$limit")
  t0=$(now); key End
  end=$(until_idle "$pid" "$t0" "$limit")
  # Five notches of a horizontal wheel to the left, from the end of the line.
  t0=$(now); xdotool click --repeat 5 --delay 20 6
  scroll=$(until_idle "$pid" "$t0" "$limit")
  c0=$(cpu_ms "$pid"); sleep 5
  idle=$(echo "($(cpu_ms "$pid") - $c0) / 5" | bc -l)
  local key_limit
  key_limit=$(echo "k = 2 * ${show%+} + 10; if (k > $show_limit) k = $show_limit; k" | bc)
  if [ "$type" = yes ]; then
    t0=$(now); key x
    key_s=$(until_idle "$pid" "$t0" "$key_limit")
    # A KB to paste, on the clipboard that xclip holds.
    local clip
    head -c 1024 "$file" | tr '\n' ' ' | xclip -selection clipboard 2>/dev/null &
    clip=$!
    sleep 0.3
    edits=()
    for k in BackSpace Return ctrl+v; do
      if [ "$k" = ctrl+v ] && ! command -v xclip >/dev/null; then edits+=(-); continue; fi
      t0=$(now); key "$k"
      edits+=("$(until_idle "$pid" "$t0" "$key_limit")")
    done
    kill "$clip" 2>/dev/null; wait "$clip" 2>/dev/null
  fi
  # Below the line (or further rows of it), a notch down, then the vertical bar dragged from its
  # top to the middle of the text.
  t0=$(now); xdotool mousemove $((X + cx)) $((Y + cy + 250)) click 1
  rest+=("$(until_idle "$pid" "$t0" "$limit")")
  t0=$(now); xdotool click 5
  rest+=("$(until_idle "$pid" "$t0" "$limit")")
  t0=$(now)
  xdotool mousemove $((X + WIDTH - 8)) $((Y + cy + 20)) mousedown 1 sleep 0.1 \
    mousemove $((X + WIDTH - 8)) $((Y + cy + 150)) sleep 0.1 mouseup 1
  rest+=("$(until_idle "$pid" "$t0" "$limit")")
  t0=$(now); key ctrl+End
  rest+=("$(until_idle "$pid" "$t0" "$limit")")
  if [ "$type" = yes ]; then
    t0=$(now); key y
    end_key=$(until_idle "$pid" "$t0" "$key_limit")
  fi
  # Find Next from the top for a word near the end of the line's first row: the dialog (Tolvane)
  # or the bar (geany) opens on Ctrl+F, and Return finds.
  key ctrl+Home; until_idle "$pid" "$(now)" "$limit" >/dev/null
  key ctrl+f; sleep 1; xdotool type --delay 30 'fox jumps'; sleep 0.5
  t0=$(now); key Return
  rest+=("$(until_idle "$pid" "$t0" "$limit")")
  key Escape
  echo "long_line: $name click $click s, End $end s, scroll $scroll s, idle $idle ms/s, key $key_s s," \
    "Backspace, Return, paste ${edits[*]} s, below, wheel, drag, Ctrl+End ${rest[*]:0:4} s," \
    "key at the end $end_key s, Find Next ${rest[4]} s" >&2
  # Not a polite end: with a changed text an editor would ask whether to save it.
  kill -KILL "$pid"; wait "$pid" 2>/dev/null
  echo "$show $click $end $scroll $idle $key_s ${edits[*]} ${rest[*]:0:4} $end_key ${rest[4]}" >>"$out/runs-$name"
}

geany_conf="$out/geany"
for _ in $(seq "$runs"); do
  session tolvane "^Tolvane: " 200 10 "$type" env -u QT_QPA_PLATFORM "$tolvane" "$file"
  # LONG_LINE_NO_GEANY=1: Tolvane alone (another build of it, say, against runs already taken).
  if [ -z "${LONG_LINE_NO_GEANY:-}" ] && command -v geany >/dev/null; then
    session geany "Geany" 300 130 "$type" geany --new-instance --no-session --config="$geany_conf" "$file"
  fi
done

labels=("one line: open to the text shown (X11)" "one line: click in the text (X11)"
  "one line: End (X11)" "one line: 5 wheel notches left from the end (X11)"
  "one line: CPU per s, caret in the line (X11)" "one line: type a letter (X11)"
  "one line: Backspace (X11)" "one line: Return (X11)" "one line: paste 1 KB (X11)"
  "one line: click below the first row (X11)" "one line: a wheel notch down (X11)"
  "one line: drag the vertical scroll bar (X11)" "one line: Ctrl+End (X11)"
  "one line: type a letter at the end (X11)" "one line: Find Next (X11)")
units=(s s s s ms s s s s s s s s s s)
for i in "${!metrics[@]}"; do
  col=$((i + 1))
  awk -v col="$col" -v label="${labels[$i]}" -v size="$size" -v unit="${units[$i]}" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    FNR == 1 { file++ }
    $col == "-" { next }
    # "N+": still busy after N seconds; the median is then a lower bound, marked ">=".
    file == 1 { if ($col ~ /\+$/) cap_ours = ">="; ours[++n] = $col + 0; o[n] = $col + 0 }
    file == 2 { if ($col ~ /\+$/) cap_theirs = ">="; theirs[++m] = $col + 0; if (m <= n && $col + 0 > 0) { r[++k] = o[m] / ($col + 0) } }
    END {
      if (n == 0) exit
      lo = hi = ours[1]; for (i = 1; i <= n; i++) { if (ours[i] < lo) lo = ours[i]; if (ours[i] > hi) hi = ours[i] }
      printf "ROW\t%s\t%s\t%s%.3f %s (%.3f-%.3f)\t%s\t", label, size, cap_ours, median(ours, n), unit, lo, hi, m ? "geany" : "geany: not installed"
      if (m) printf "%s%.3f %s\t%s\t\n", cap_theirs, median(theirs, m), unit, k && !cap_ours && !cap_theirs ? sprintf("%.2f", median(r, k)) : "-"
      else printf "\t\t\n"
    }' "$out/runs-tolvane" "$([ -f "$out/runs-geany" ] && echo "$out/runs-geany" || echo /dev/null)"
done
