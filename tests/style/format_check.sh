#!/usr/bin/env bash
# Every C++ file in the repository is as the committed .clang-format lays it out.
# usage: format_check.sh SOURCE_DIR. Exits 77 (skipped) where clang-format or git is missing.
set -uo pipefail
source_dir="${1:?usage: format_check.sh SOURCE_DIR}"
for tool in clang-format git; do
    command -v "$tool" >/dev/null 2>&1 || { echo "format_check: SKIP: $tool is not installed"; exit 77; }
done
cd "$source_dir" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "format_check: SKIP: $source_dir is not a git work tree"; exit 77; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
[ "${#files[@]}" -gt 0 ] || { echo "format_check: FAIL: no C++ files found"; exit 1; }
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format_check: FAIL: run clang-format -i on the files above"
    exit 1
fi
echo "format_check: ${#files[@]} files as .clang-format lays them out"
