# shellcheck shell=bash
# Sourced by the tests and scripts that run Windows programs under wine; sets no shell options.

# find_wine: sets wine (the 64-bit loader) and wineserver; returns 1 when there is no wine.
find_wine() {
  local candidate
  wine=""
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      wine="$candidate"
      break
    fi
  done
  [ -n "$wine" ] || return 1
  wineserver="$(dirname "$wine")/wineserver"
  [ -x "$wineserver" ] || wineserver="$(command -v wineserver || true)"
}

# use_wine_prefix PREFIX: a prefix of the caller's own, so that runs share no state with anyone's
# wine; no desktop integration, no Mono or Gecko installers. The first start makes it (half a
# minute): start_wine LOG does that and fails when wine cannot start here.
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
}

start_wine() {
  timeout 300 "$wine" cmd /c exit 0 >"$1" 2>&1
}

# stop_wine: ends this prefix's server, which the caller started, and every program in it.
stop_wine() {
  if [ -n "${wineserver:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi
}
