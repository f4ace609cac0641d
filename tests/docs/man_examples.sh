#!/usr/bin/env bash
# Every example of man tolvane-convert runs as printed, in a small git repository: an example
# that does a thing exits 0 there; one that is to "Fail, naming them" fails there naming a file,
# and passes once every file is as asked.
# usage: man_examples.sh SOURCE_DIR PATH_TO_TOLVANE_CONVERT
set -uo pipefail
src="${1:?usage: $0 SOURCE_DIR PATH_TO_TOLVANE_CONVERT}"
convert="${2:?usage: $0 SOURCE_DIR PATH_TO_TOLVANE_CONVERT}"
page="$src/man/tolvane-convert.1"
command -v git >/dev/null 2>&1 || { echo "man_examples: SKIP: git is not installed"; exit 77; }
failures=0
fail() {
    echo "man_examples: FAIL: $*" >&2
    failures=$((failures + 1))
}
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-man.XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 PATH="$(dirname "$convert"):$PATH"
mkdir -p "$HOME"

# Each example: its command (the .B line after a .TP), then the first word of what it says.
examples="$(awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH/ { on = 0 }
    on && prev == ".TP" && /^\.B / { command = substr($0, 4); getline; print command "\t" $1 }
    { prev = $0 }' "$page")"
[ -n "$examples" ] || fail "no EXAMPLES in $page"

# The groff escapes the page writes its commands with.
unescape() { sed -e 's/\\-/-/g' -e 's/\\(or/|/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\e/\\/g'; }

# A repository with files in no single format; `clean` has every file as the examples ask.
project() {
    rm -rf "$work/p" && mkdir -p "$work/p/sub" && cd "$work/p" || exit 1
    git init -q && git config core.autocrlf false
    printf 'root = true\n[*]\nend_of_line = lf\ninsert_final_newline = true\n' >.editorconfig
    printf 'one\ntwo\n' >a.txt
    printf 'a note\n' >notes.txt
    : >sub/empty.txt
    if [ "$1" = dirty ]; then
        printf 'one\r\ntwo\r\n' >b.txt
        printf 'mixed\r\nlines\n' >sub/mixed.txt
    fi
    git add -A
}

n=0
while IFS=$'\t' read -r printed first; do
    n=$((n + 1))
    command="$(unescape <<<"$printed")"
    project dirty
    bash -c "$command" >"$work/out" 2>"$work/err"
    status=$?
    if [ "$first" = Fail, ]; then
        [ "$status" -ne 0 ] && grep -q 'b.txt' "$work/out" ||
            fail "example $n, '$command', exits $status and does not name b.txt on a repository that is not as asked: $(cat "$work/out" "$work/err")"
        project clean
        bash -c "$command" >"$work/out" 2>"$work/err" ||
            fail "example $n, '$command', fails on a repository that is as asked: $(cat "$work/out" "$work/err")"
    elif [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
        fail "example $n, '$command', exits $status: $(cat "$work/err")"
    fi
    case "$command" in
    *'== "mixed"'*) grep -q 'sub/mixed.txt$' "$work/out" || fail "example $n lists no mixed file: $(cat "$work/out")" ;;
    *--configured*--no-backup*) [ "$(od -An -c b.txt | tr -d ' \n')" = 'one\ntwo\n' ] || fail "example $n left b.txt as it was" ;;
    esac
done <<<"$examples"
[ "$failures" -eq 0 ] || exit 1
echo "man_examples: all $n examples ran as the page says"
