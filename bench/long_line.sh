#!/usr/bin/env bash
# One file of one long line, opened on X11 by Tolvane and by geany in turn (Tolvane, geany,
# Tolvane ...), each worked as a user would with xdotool: the time to the text shown, to a click
# in the text, to a typed letter and to End, each until the editor is idle again, and the CPU it
# uses per second afterwards while the caret sits in the line (its blink). The times come from
# the editor's own CPU account (/proc/PID/task/*/schedstat), sampled every 0.1 s: "idle again"
# is the end of the last tenth of a second in which it used more than half a core, so the
# figures are good to about 0.1 s. Needs DISPLAY (bench/xvfb.sh) and xdotool.
#
# usage: long_line.sh RUNS FILE SIZE_TEXT TOLVANE_BINARY
# Prints ROW lines for scripts/bench: median (min-max) of Tolvane's runs, geany's median, and
# the median of the ratios taken pair by pair.
set -uo pipefail
runs="$1" file="$2" size="$3" tolvane="$4"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
metrics=(show click key end idle)

now() { date +%s.%N; }
cpu_ms() {  # CPU milliseconds of process $1, every thread
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s / 1000000}'
}
# Seconds from $2 (a time from `now`) to the end of the last busy tenth of a second of process
# $1, once it has been idle for a second; at most $3 seconds of waiting.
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
    [ "$(echo "$t - $since > $limit" | bc)" = 1 ] && break
  done
  echo "$busy_end - $since" | bc
}

# session NAME TITLE_REGEX CLICK_X CLICK_Y COMMAND...: one run, one line of figures into $out/NAME
session() {
  local name="$1" title="$2" cx="$3" cy="$4"
  shift 4
  local t0 pid win show click key end c0 idle
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until win=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) && [ -n "$win" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "long_line: $name ended early" >&2; return 1; }
    sleep 0.05
  done
  show=$(until_idle "$pid" "$t0" 600)
  echo "long_line: $name shown in $show s" >&2
  xdotool windowfocus "$win" 2>/dev/null; sleep 0.3  # --sync can wait for ever
  eval "$(xdotool getwindowgeometry --shell "$win")"
  t0=$(now); xdotool mousemove $((X + cx)) $((Y + cy)) click 1
  click=$(until_idle "$pid" "$t0" 600)
  t0=$(now); xdotool key --window "$win" x
  key=$(until_idle "$pid" "$t0" 600)
  t0=$(now); xdotool key --window "$win" End
  end=$(until_idle "$pid" "$t0" 600)
  echo "long_line: $name click $click s, key $key s, End $end s" >&2
  c0=$(cpu_ms "$pid"); sleep 5
  idle=$(echo "($(cpu_ms "$pid") - $c0) / 5" | bc -l)
  # Not a polite end: with a changed text an editor would ask whether to save it.
  kill -KILL "$pid"; wait "$pid" 2>/dev/null
  echo "$show $click $key $end $idle" >>"$out/$name"
}

geany_conf="$out/geany"
for _ in $(seq "$runs"); do
  session tolvane "^Tolvane: " 200 10 env -u QT_QPA_PLATFORM "$tolvane" "$file"
  if command -v geany >/dev/null; then
    session geany "Geany" 300 130 geany --new-instance --no-session --config="$geany_conf" "$file"
  fi
done

labels=("one line: open to the text shown (X11)" "one line: click in the text (X11)"
  "one line: type a letter (X11)" "one line: End (X11)" "one line: CPU per s, caret in the line (X11)")
units=(s s s s ms)
for i in "${!metrics[@]}"; do
  col=$((i + 1))
  awk -v col="$col" -v label="${labels[$i]}" -v size="$size" -v unit="${units[$i]}" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    FNR == 1 { file++ }
    file == 1 { ours[++n] = $col; o[n] = $col }
    file == 2 { theirs[++m] = $col; if (m <= n && $col > 0) { r[++k] = o[m] / $col } }
    END {
      lo = hi = ours[1]; for (i = 1; i <= n; i++) { if (ours[i] < lo) lo = ours[i]; if (ours[i] > hi) hi = ours[i] }
      printf "ROW\t%s\t%s\t%.3f %s (%.3f-%.3f)\t%s\t", label, size, median(ours, n), unit, lo, hi, m ? "geany" : "geany: not installed"
      if (m) printf "%.3f %s\t%s\t\n", median(theirs, m), unit, k ? sprintf("%.2f", median(r, k)) : "-"
      else printf "\t\t\n"
    }' "$out/tolvane" "$([ -f "$out/geany" ] && echo "$out/geany" || echo /dev/null)"
done
