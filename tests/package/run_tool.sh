#!/usr/bin/env bash
# run_tool.sh TOOL DEBIAN_PACKAGE COMMAND...: runs COMMAND, or skips (exit 77, which ctest counts
# as skipped) with the reason when TOOL is not installed.
set -euo pipefail
tool="$1" package="$2"
shift 2
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: '$tool' is not installed (Debian package $package): run scripts/setup"
    exit 77
fi
exec "$@"
