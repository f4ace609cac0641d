#!/usr/bin/env bash
# layering.sh itself, on copies of the tree: the copy passes; an include planted against the
# graph (document/ including platform/) fails, and so does an include the graph allows from a
# library that no longer links it (text_rules/ without document/), each named by file.
# usage: layering_planted.sh SOURCE_DIR
set -uo pipefail
src="${1:?usage: $0 SOURCE_DIR}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "layering_planted: FAIL: $*" >&2
    failures=$((failures + 1))
}

copy() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    cp "$src/README.md" "$work/tree/"
    for d in os document project text_rules drawn platform editor_window help app cli; do
        cp -r "$src/$d" "$work/tree/$d"
    done
}

copy
bash "$here/layering.sh" "$work/tree" >"$work/out" 2>&1 || fail "the copy itself fails: $(cat "$work/out")"

# Upward: the core including the widgets layer.
copy
printf '#include "platform/dialogs.h"\n' >>"$work/tree/document/paths.cpp"
line="$(wc -l <"$work/tree/document/paths.cpp")"
if bash "$here/layering.sh" "$work/tree" >"$work/out" 2>&1; then
    fail "an upward include passes"
fi
grep -q "document/paths.cpp:$line includes \"platform/dialogs.h\": document/ may not depend on platform/" "$work/out" ||
    fail "the upward include is not named: $(cat "$work/out")"

# Allowed by the graph, but not linked: a library that stops linking what it includes.
copy
sed -i 's/target_link_libraries(text_rules PUBLIC document Qt6::Core)/target_link_libraries(text_rules PUBLIC Qt6::Core)/' \
    "$work/tree/text_rules/CMakeLists.txt"
if bash "$here/layering.sh" "$work/tree" >"$work/out" 2>&1; then
    fail "an include of a library not linked passes"
fi
grep -q "text_rules/.* includes \"document/.*\", but text_rules/ does not link document/'s library" "$work/out" ||
    fail "the unlinked include is not named: $(cat "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "layering_planted: an upward include and an unlinked one fail, each named"
