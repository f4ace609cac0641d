#!/usr/bin/env bash
# The README's commands are the ones the scripts and the build offer: every script it names is
# there, every script is named, its packages for a plain cmake build are the build set scripts/setup
# installs for building, its -D options are the build's options, and its package file name and
# picture are the ones the build and scripts/screenshot make.
# usage: readme_commands.sh SOURCE_DIR
set -uo pipefail
src="${1:?usage: $0 SOURCE_DIR}"
readme="$src/README.md"
failures=0
fail() {
    echo "readme_commands: FAIL: $*" >&2
    failures=$((failures + 1))
}

named_scripts="$(grep -o 'scripts/[a-z_-]*[a-z_]' "$readme" | sort -u | sed 's|^scripts/||')"
for s in $named_scripts; do
    [ "$s" = lib.sh ] || [ -x "$src/scripts/$s" ] || fail "the README names scripts/$s, which is not an executable script"
done
for f in "$src"/scripts/*; do
    s="$(basename "$f")"
    [ "$s" = lib.sh ] && continue
    grep -qx "$s" <<<"$named_scripts" || fail "scripts/$s is not named in the README"
done

# The README's "apt install PACKAGE..." line (the one without a ./file) and setup's build list.
readme_packages="$(grep -E '^(sudo )?apt install [^.]' "$readme" | head -n 1 | sed -E 's/^(sudo )?apt install//' |
    sed 's/#.*//' | tr ' ' '\n' | grep -v '^$' | sort)"
setup_packages="$(sed -n 's/^build_packages=(\(.*\))$/\1/p' "$src/scripts/lib.sh" | tr ' ' '\n' | grep -v '^$' | sort)"
[ -n "$setup_packages" ] || fail "scripts/lib.sh has no build_packages=(...) line"
[ -n "$readme_packages" ] || fail "the README has no 'apt install PACKAGE...' line for a plain cmake build"
[ "$readme_packages" = "$setup_packages" ] ||
    fail "the README's build packages ($(tr '\n' ' ' <<<"$readme_packages")) are not the build set's in scripts/lib.sh ($(tr '\n' ' ' <<<"$setup_packages"))"

# Both ways: a documented option that does not exist misleads, an undocumented one is lost.
readme_options="$(grep -o -- '-DTOLVANE_[A-Z_]*' "$readme" | sed 's/^-D//' | sort -u)"
build_options="$(grep -ho '^option(TOLVANE_[A-Z_]*' "$src/CMakeLists.txt" | sed 's/^option(//' | sort -u)"
for o in $readme_options; do
    grep -qx "$o" <<<"$build_options" || fail "the README names -D$o, which CMakeLists.txt does not offer"
done
for o in $build_options; do
    grep -qx "$o" <<<"$readme_options" || fail "the option $o is not named in the README as -D$o"
done

# The package the README installs is the file the build names.
# shellcheck disable=SC2016 # the CMake variable is matched as written
grep -q 'CPACK_DEBIAN_FILE_NAME "tolvane_${PROJECT_VERSION}_' "$src/cmake/Package.cmake" ||
    fail "cmake/Package.cmake no longer names the package tolvane_VERSION_ARCH.deb"
grep -qE '^(sudo )?apt install \./tolvane_\*\.deb' "$readme" ||
    fail "the README does not install the package as 'apt install ./tolvane_*.deb'"

# The picture is in the repository, and the script that makes it writes it there.
for png in $(grep -o '](docs/[^)]*\.png)' "$readme" | sed 's/^](//; s/)$//'); do
    [ "$(head -c 8 "$src/$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "the README shows $png, which is not a PNG in the repository"
    grep -q "$png" "$src/scripts/screenshot" || fail "scripts/screenshot does not make $png"
done

[ "$failures" -eq 0 ] || exit 1
echo "readme_commands: the README's commands, packages, options and picture match the tree"
