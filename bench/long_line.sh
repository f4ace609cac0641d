#!/usr/bin/env bash
# One file of one long line, opened on X11 by Tolvane and by geany in turn (Tolvane, geany,
# Tolvane ...), each worked as a user would with xdotool: the time to the text shown, to a click
# in the text, to End, to five notches of a horizontal wheel back from the end, the CPU it uses
# per second afterwards while the caret sits in the line (its blink), and last the time to a
# typed letter, each until the editor is idle again. The times come from the editor's own CPU
# account (/proc/PID/task/*/schedstat), sampled every 0.1 s: "idle again" is the end of the last
# tenth of a second in which it used more than half a core, so the figures are good to about
# 0.1 s. Needs DISPLAY (scripts/lib.sh starts a private Xvfb) and xdotool.
#
# usage: long_line.sh RUNS FILE SIZE_TEXT TOLVANE_BINARY [TYPE]
# TYPE "no" leaves out the typed letter (on 50 MB it costs each editor most of a minute).
# Prints ROW lines for scripts/bench: median (min-max) of Tolvane's runs, geany's median, and
# the median of the ratios taken pair by pair.
set -uo pipefail
runs="$1" file="$2" size="$3" tolvane="$4" type="${5:-yes}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
metrics=(show click end scroll idle key)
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
# Seconds from $2 (a time from `now`) to the end of the last busy tenth of a second of process
# $1, once it has been idle for a second. An editor still busy after $3 seconds gets "$3+": some
# never go idle on a long line (geany 1.38 keeps most of a core busy while its caret is in one).
until_idle() {
  local pid="$1" since="$2" limit="$3" last busy_end c t quiet=0
  last=$(cpu_ms "$pid")
  busy_end=$(now)
  while [ "$quiet" -lt 10 ]; do
    sleep 0.1
    c=$(cpu_ms "$pid")
    t=$(now)
    if [ $((c - last)) -gt 50 ]; then quiet=0; busy_end=$t; else quiet=$((quiet + 1)); fi
    last=$c
    if [ "$(echo "$t - $since > $limit" | bc)" = 1 ]; then
      echo "$limit+"
      return
    fi
  done
  echo "$busy_end - $since" | bc
}

# key KEY...: to the window with the focus, as a keyboard would (XTEST; an event sent to a window
# by name is one that Qt may ignore).
key() { xdotool key "$@"; }

# session NAME TITLE_REGEX CLICK_X CLICK_Y TYPE COMMAND...: one run, one line of figures into
# $out/runs-NAME. TYPE "yes" also types a letter (last: on a long line it lays the line out again).
session() {
  local name="$1" title="$2" cx="$3" cy="$4" type="$5"
  shift 5
  local t0 pid win notice show click end scroll key_s=- c0 idle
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
  if [ "$type" = yes ]; then
    t0=$(now); key x
    key_s=$(until_idle "$pid" "$t0" "$(echo "k = 2 * ${show%+} + 10; if (k > $show_limit) k = $show_limit; k" | bc)")
  fi
  echo "long_line: $name click $click s, End $end s, scroll $scroll s, idle $idle ms/s, key $key_s s" >&2
  # Not a polite end: with a changed text an editor would ask whether to save it.
  kill -KILL "$pid"; wait "$pid" 2>/dev/null
  echo "$show $click $end $scroll $idle $key_s" >>"$out/runs-$name"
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
  "one line: CPU per s, caret in the line (X11)" "one line: type a letter (X11)")
units=(s s s s ms s)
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
