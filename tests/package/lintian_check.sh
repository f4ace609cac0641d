#!/usr/bin/env bash
# lintian_check.sh DEB: lintian finds no error in the package; its warnings and notes are shown.
set -uo pipefail
deb="$1"
if ! command -v lintian >/dev/null 2>&1; then
    echo "SKIP: 'lintian' is not installed (Debian package lintian): run scripts/setup"
    exit 77
fi
if [ ! -f "$deb" ]; then
    echo "SKIP: no package at $deb: the package_built test was skipped (dpkg-dev missing)"
    exit 77
fi
# Notes and pedantic tags are shown too, with their explanations, so that the log says everything.
lintian --fail-on error --display-info --pedantic --info "$deb"
