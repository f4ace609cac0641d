#!/usr/bin/env bash
# The repository's pre-commit hooks as a project uses them, through pre-commit's own try-repo on
# this checkout: in a project that asks for LF, CR LF files fail tolvane-check and are fixed by
# tolvane-fix, while an image and a file git marks -text are left alone by both.
# usage: pre_commit_hooks.sh SOURCE_DIR PATH_TO_TOLVANE_CONVERT
# Exits 77 (skipped) where pre-commit or git is missing or SOURCE_DIR is no git checkout.
set -uo pipefail
src="${1:?usage: $0 SOURCE_DIR PATH_TO_TOLVANE_CONVERT}"
convert="${2:?usage: $0 SOURCE_DIR PATH_TO_TOLVANE_CONVERT}"
skip() {
    echo "pre_commit_hooks: SKIP: $*"
    exit 77
}
failures=0
fail() {
    echo "pre_commit_hooks: FAIL: $*" >&2
    failures=$((failures + 1))
}
command -v git >/dev/null 2>&1 || skip "git is not installed"
command -v pre-commit >/dev/null 2>&1 || skip "pre-commit is not installed (Debian: pre-commit; scripts/setup installs it)"
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || skip "$src is not a git checkout, which try-repo needs"
[ -x "$convert" ] || { echo "pre_commit_hooks: FAIL: $convert is not built" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-pre-commit.XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
# Nothing of the user's: no git configuration, no pre-commit cache.
export HOME="$work/home" PRE_COMMIT_HOME="$work/cache" GIT_CONFIG_NOSYSTEM=1
export PATH="$(dirname "$convert"):$PATH"
mkdir -p "$HOME" "$work/project"
cd "$work/project" || exit 1
git init -q && git config user.name Test && git config user.email test@example.org &&
    git config core.autocrlf false || exit 1
printf '*.txt eol=lf\n*.dat -text\n' >.gitattributes
printf 'root = true\n[*]\nend_of_line = lf\n' >.editorconfig
printf 'one\r\ntwo\r\n' >crlf.txt
# Asked for by .editorconfig alone: git keeps its CR LF, so its fix is a change git sees.
printf 'notes\r\n' >notes.md
printf 'fine\n' >lf.txt
printf '\211PNG\r\n\032\n\0\0\0\rIHDR\r\n' >image.png
printf 'kept\r\nas it is\r\n' >raw.dat
cp image.png raw.dat "$work/"
git add -A 2>/dev/null && git commit -q -m fixture || exit 1

hook() { pre-commit try-repo "$src" "$1" --all-files --verbose >"$work/$1.out" 2>&1; }

hook tolvane-check
status=$?
[ "$status" -eq 1 ] || fail "tolvane-check exited $status on a CR LF file, not 1: $(cat "$work/tolvane-check.out")"
for name in crlf.txt notes.md; do
    grep -q "^$name: CR LF line breaks (want LF)\$" "$work/tolvane-check.out" ||
        fail "tolvane-check does not name $name: $(cat "$work/tolvane-check.out")"
done
grep -Eq '^(image.png|raw.dat|lf.txt)' "$work/tolvane-check.out" &&
    fail "tolvane-check names a file that is as its project asks: $(cat "$work/tolvane-check.out")"
[ "$(od -An -c crlf.txt | tr -d ' \n')" = 'one\r\ntwo\r\n' ] || fail "tolvane-check changed crlf.txt"

hook tolvane-fix
status=$?
# pre-commit fails a hook that changed files, so that the commit is looked at again.
[ "$status" -eq 1 ] || fail "tolvane-fix exited $status, not 1 (files were modified): $(cat "$work/tolvane-fix.out")"
[ "$(od -An -c crlf.txt | tr -d ' \n')" = 'one\ntwo\n' ] || fail "tolvane-fix did not give crlf.txt LF line breaks"
[ "$(od -An -c notes.md | tr -d ' \n')" = 'notes\n' ] || fail "tolvane-fix did not give notes.md LF line breaks"
cmp -s image.png "$work/image.png" || fail "tolvane-fix changed the image"
cmp -s raw.dat "$work/raw.dat" || fail "tolvane-fix changed the -text file"
[ -z "$(find . -name '*.bak' -not -path './.git/*')" ] || fail "tolvane-fix left a .bak file"

git add -A 2>/dev/null
hook tolvane-check
status=$?
[ "$status" -eq 0 ] || fail "tolvane-check exited $status once every file was fixed: $(cat "$work/tolvane-check.out")"

[ "$failures" -eq 0 ] || exit 1
echo "pre_commit_hooks: the check hook failed on the CR LF files alone, the fix hook fixed them, the image and the -text file were left alone"
