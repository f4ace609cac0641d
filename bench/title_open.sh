#!/usr/bin/env bash
# Starts an editor on the current DISPLAY and ends once a visible window's title matches and the
# editor is idle after it (under 5 ms of CPU, all threads, in each of three tenths of a second in
# a row), so that a whole-process timing of this script is the editor's time to a window naming
# the file with its text in: the same end for every editor, whether it names the file before it
# loads it or after. The quiet 0.3 s at the end is in every editor's figure alike.
# It waits for the editor after ending it, so the editor's peak memory is counted as this one's.
# usage: title_open.sh TITLE_REGEX COMMAND [ARG ...]
set -uo pipefail
title="$1"
shift
"$@" >/dev/null 2>&1 &
pid=$!
deadline=$(( $(date +%s) + 300 ))
give_up() {
  echo "title_open: $1 from $2" >&2
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
}
cpu_ms() {
  cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s / 1000000}'
}
until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    give_up "no window \"$title\"" "$1"
  fi
  sleep 0.01
done
last=$(cpu_ms) quiet=0
while [ "$quiet" -lt 3 ]; do
  sleep 0.1
  c=$(cpu_ms)
  if [ $((c - last)) -gt 5 ]; then quiet=0; else quiet=$((quiet + 1)); fi
  last=$c
  if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    give_up "never idle" "$1"
  fi
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
