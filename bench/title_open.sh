#!/usr/bin/env bash
# Starts an editor on the current DISPLAY and ends once a visible window's title matches, so
# that a whole-process timing of this script is the editor's time to a window naming the file.
# It waits for the editor after ending it, so the editor's peak memory is counted as this one's.
# usage: title_open.sh TITLE_REGEX COMMAND [ARG ...]
set -uo pipefail
title="$1"
shift
"$@" >/dev/null 2>&1 &
pid=$!
deadline=$(( $(date +%s) + 300 ))
until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    echo "title_open: no window \"$title\" from $1" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    exit 1
  fi
  sleep 0.01
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
