#!/usr/bin/env bash
# Every #include "FOLDER/..." of a library folder points down the README's graph ("Dependencies
# point one way"), and at a folder whose library it links (CMake's target_link_libraries, followed
# through). Each arrow of the graph lets a folder include every folder after it on its line.
# usage: layering.sh SOURCE_DIR
set -uo pipefail
src="${1:?usage: $0 SOURCE_DIR}"
readme="$src/README.md"
failures=0
fail() {
    echo "layering: FAIL: $*" >&2
    failures=$((failures + 1))
}

# The library folders and the CMake targets they build.
declare -A folder_of=(
    [os]=os [document]=document [project]=project [text_rules]=text_rules [drawn]=drawn
    [platform]=platform [editor_window]=editor_window [help_window]=help [program]=app
    [tolvane]=app [convert]=cli [tolvane-convert]=cli
)
folders="os document project text_rules drawn platform editor_window help app cli"

# close_over NAME: makes the relation in the associative array NAME ("A B" keys) transitive.
close_over() {
    local -n pairs="$1"
    local a b c changed=1
    while [ "$changed" -eq 1 ]; do
        changed=0
        for a in $folders; do
            for b in $folders; do
                [ -n "${pairs[$a $b]:-}" ] || continue
                for c in $folders; do
                    if [ -n "${pairs[$b $c]:-}" ] && [ -z "${pairs[$a $c]:-}" ]; then
                        pairs["$a $c"]=1
                        changed=1
                    fi
                done
            done
        done
    done
}

# may[A B]=1: the graph lets A include B.
declare -A may=()
graph="$(awk '/^Dependencies point one way/ { seen = 1; next }
    seen && /^```/ { if (++fences == 2) exit; next }
    fences == 1 && /→/' "$readme")"
[ -n "$graph" ] || { echo "layering: FAIL: the README has no dependency graph"; exit 1; }
while IFS= read -r line; do
    IFS='→' read -r -a steps <<<"$(sed 's/ → /→/g' <<<"$line")"
    for ((i = 0; i < ${#steps[@]}; i++)); do
        for ((j = i + 1; j < ${#steps[@]}; j++)); do
            for a in ${steps[i]//,/ }; do
                for b in ${steps[j]//,/ }; do may["$a $b"]=1; done
            done
        done
    done
done <<<"$graph"
# An arrow into a folder reaches whatever that folder reaches.
close_over may

# links[A B]=1: a target of folder A links one of folder B, directly or through another.
declare -A links=()
for a in $folders; do
    cmake="$src/$a/CMakeLists.txt"
    [ -f "$cmake" ] || { fail "$a/ has no CMakeLists.txt"; continue; }
    for target in $(tr '\n' ' ' <"$cmake" | grep -o 'target_link_libraries([^)]*)' |
        sed 's/target_link_libraries(//; s/)//' | tr ' ' '\n' | grep -v '^$'); do
        b="${folder_of[$target]:-}"
        [ -n "$b" ] && [ "$b" != "$a" ] && links["$a $b"]=1
    done
done
close_over links

checked=0
for a in $folders; do
    while IFS=: read -r file line included; do
        [ -n "$file" ] || continue
        checked=$((checked + 1))
        b="${included%%/*}"
        [ "$b" = "$a" ] && continue
        # Only the library folders are layered; a header of the build's own is not one.
        grep -qw "$b" <<<"$folders" || continue
        where="${file#"$src"/}:$line"
        [ -n "${may[$a $b]:-}" ] || fail "$where includes \"$included\": $a/ may not depend on $b/ (README graph)"
        [ -n "${links[$a $b]:-}" ] || fail "$where includes \"$included\", but $a/ does not link $b/'s library"
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' --include='*.cpp' --include='*.h' "$src/$a" |
        sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1:\2:\3/')
done
[ "$checked" -gt 0 ] || fail "no includes found under $src"
[ "$failures" -eq 0 ] || exit 1
echo "layering: $checked includes follow the README's graph and the link lines"
