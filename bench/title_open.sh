#!/usr/bin/env bash
# Starts an editor on the current DISPLAY and ends once a visible window's title matches and the
# editor is idle after it (idle_lib.sh's rule), so that a whole-process timing of this script is
# the editor's time to a window naming the file with its text in: the same end for every editor,
# whether it names the file before it loads it or after. The quiet 0.3 s at the end is in every
# editor's figure alike.
# It waits for the editor after ending it, so the editor's peak memory is counted as this one's.
# usage: title_open.sh TITLE_REGEX COMMAND [ARG ...]
set -uo pipefail
title="$1"
shift
"$@" >/dev/null 2>&1 &
pid=$!
deadline=$(( $(date +%s) + 300 ))
# shellcheck source=idle_lib.sh
source "$(dirname "$0")/idle_lib.sh"
give_up() {
  echo "title_open: $1 from $2" >&2
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
}
until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    give_up "no window \"$title\"" "$1"
  fi
  sleep 0.01
done
wait_idle "$pid" "$deadline" || give_up "never idle" "$1"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
