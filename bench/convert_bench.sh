#!/usr/bin/env bash
# tolvane-convert --unix against dos2unix: one 100 MB CR LF file (against cp + dos2unix, the cp
# being the backup dos2unix does not make) and 10,000 files of 4 KB, and --check against
# dos2unix -ic on those files. Each side gets a fresh copy of the input before every run,
# outside the timing; the runs alternate, and the ratio is the median of the ratios taken pair by
# pair.
# Every file tolvane-convert writes is flushed to disk, dos2unix flushes nothing (the rows with
# "+ sync" flush its work too).
# Usage: convert_bench.sh TOLVANE_CONVERT_BINARY WHOLE_PROCESS_BINARY [RUNS]. Prints ROW lines for
# scripts/bench.
set -euo pipefail
binary="$(readlink -f "$1")"
whole_process="$(readlink -f "$2")"
runs="${3:-5}"
dir="${BENCH_DIR:-/tmp/tolvane-bench}/convert"
rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT

# CR LF lines of 64 bytes: 100 MB in one file, and 10,000 files of 4 KB, 64 whole lines each.
printf 'The quick brown fox jumps over the lazy dog, again and again!!\r\n%.0s' $(seq 1024) >"$dir/64k"
for _ in $(seq 1600); do cat "$dir/64k"; done >"$dir/large.src"
mkdir "$dir/many.src"
head -c $((10000 * 4096)) "$dir/large.src" | split -b 4096 -a 5 -d --additional-suffix=.txt - "$dir/many.src/f"

# compare SETUP OURS... -- ANCHOR...: the two in turn through whole_process, $runs times each after
# a warm-up, each run after SETUP in an emptied work folder (not timed); sets the medians of both
# sides' wall seconds and peak kilobytes (wait4's account of the command and what it waited for)
# and the median of the ratios ours/anchor taken pair by pair; the same for their CPU seconds.
compare() {
  local setup="$1"; shift
  local ours=() anchor=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  anchor=("$@")
  mkdir -p "$dir/work"
  local _
  read -r _ ours_s _ _ ours_kb _ anchor_s _ _ anchor_kb ratio _ _ _ ours_cpu anchor_cpu cpu_ratio < <(cd "$dir/work" &&
    "$whole_process" --setup "cd '$dir/work' && find . -mindepth 1 -delete && $setup && sync" \
      "$runs" "$dir/out.txt" "${ours[@]}" --vs "${anchor[@]}")
}

row() {  # operation size anchor_name
  printf 'ROW\t%s\t%s\t%.3f s\t%s\t%.3f s\t%.2f\t%d MiB (anchor %d MiB)\n' "$1" "$2" "$ours_s" "$3" \
    "$anchor_s" "$ratio" "$((ours_kb / 1024))" "$((anchor_kb / 1024))"
}

compare 'cp ../large.src a.txt' "$binary" --unix a.txt -- sh -c 'cp a.txt a.txt.bak && dos2unix -q a.txt'
row "tolvane-convert --unix, one CR LF file, with .bak" "100 MB" "cp + dos2unix"

# The same with the anchor's work on the disk too, as ours is when it ends.
compare 'cp ../large.src a.txt' "$binary" --unix a.txt -- sh -c 'cp a.txt a.txt.bak && dos2unix -q a.txt && sync'
row "tolvane-convert --unix, one CR LF file, with .bak" "100 MB" "cp + dos2unix + sync"

# Four times as large: the text streams through, so the peak memory stays that of a few blocks.
for _ in 1 2 3 4; do cat "$dir/large.src"; done >"$dir/huge.src"
compare 'cp ../huge.src a.txt' "$binary" --unix a.txt -- sh -c 'cp a.txt a.txt.bak && dos2unix -q a.txt && sync'
row "tolvane-convert --unix, one CR LF file, with .bak" "400 MB" "cp + dos2unix + sync"
rm -f "$dir/huge.src"

# The same CR LF lines as UTF-16LE with its mark, 100 MB, against the pipeline a user would
# write for it with dos2unix, which reads 8-bit text only (and cp for the backup it lacks).
{ printf '\xff\xfe'; head -c $((50 << 20)) "$dir/large.src" | iconv -f UTF-8 -t UTF-16LE; } >"$dir/utf16.src"
compare 'cp ../utf16.src a.txt' "$binary" --unix a.txt -- sh -c \
  'cp a.txt a.txt.bak && iconv -f UTF-16LE -t UTF-8 a.txt | dos2unix -q | iconv -f UTF-8 -t UTF-16LE >b.txt && mv b.txt a.txt'
row "tolvane-convert --unix, one UTF-16LE CR LF file, with .bak" "100 MB" "cp + iconv | dos2unix | iconv"

compare 'cp -r ../many.src d' sh -c "exec '$binary' --unix d/*.txt" -- sh -c 'exec dos2unix -q d/*.txt'
row "tolvane-convert --unix, 10,000 files of 4 KB, with .bak" "40 MB" "dos2unix"

# The same with dos2unix's work on the disk too, as ours is when it ends; and the CPU time both
# take for it.
compare 'cp -r ../many.src d' sh -c "exec '$binary' --unix d/*.txt" -- sh -c 'dos2unix -q d/*.txt && sync'
row "tolvane-convert --unix, 10,000 files of 4 KB, with .bak" "40 MB" "dos2unix + sync"
printf 'ROW\t%s\t%s\t%.3f s\t%s\t%.3f s\t%.2f\t%s\n' "tolvane-convert --unix, 10,000 files of 4 KB, with .bak: CPU time" \
  "40 MB" "$ours_cpu" "dos2unix + sync" "$anchor_cpu" "$cpu_ratio" "user and system"

# What each costs the kernel: system calls per file, and the threads started, counted by strace.
if command -v strace >/dev/null 2>&1; then
  calls() {  # COMMAND...: "CALLS_PER_FILE THREADS" of one run on a fresh copy
    rm -rf "$dir/work" && mkdir -p "$dir/work" && cp -r "$dir/many.src" "$dir/work/d"
    (cd "$dir/work" && strace -f -c -o "$dir/strace.txt" "$@" >/dev/null 2>&1) || true
    awk '$NF == "total" { total = $4 }
         $NF ~ /^clone/ { threads += $4 }
         END { printf "%.1f %d\n", total / 10000, threads }' "$dir/strace.txt"
  }
  read -r ours_calls ours_threads < <(calls sh -c "exec '$binary' --unix -q d/*.txt")
  read -r anchor_calls _ < <(calls sh -c 'exec dos2unix -q d/*.txt')
  printf 'ROW\t%s\t%s\t%s calls\t%s\t%s calls\t%.2f\t%s threads started\n' \
    "tolvane-convert --unix, 10,000 files of 4 KB, with .bak: system calls per file" "40 MB" \
    "$ours_calls" "dos2unix" "$anchor_calls" "$(awk -v a="$ours_calls" -v b="$anchor_calls" 'BEGIN { print a / b }')" \
    "$ours_threads"
fi

compare 'cp -r ../many.src d' sh -c "exec '$binary' --unix --no-backup d/*.txt" -- sh -c 'exec dos2unix -q d/*.txt'
row "tolvane-convert --unix --no-backup, 10,000 files of 4 KB" "40 MB" "dos2unix"

# Nothing written: each side lists the 10,000 files that would be converted.
compare 'cp -r ../many.src d' sh -c "exec '$binary' --check --unix d/*.txt" -- sh -c 'exec dos2unix -ic d/*.txt'
row "tolvane-convert --check --unix, 10,000 files of 4 KB" "40 MB" "dos2unix -ic"

# 2,000 LF files of 4 KB in 500 folders of a git work tree whose .gitattributes asks for LF, and
# no .editorconfig: --configured asks git of every file, --unix asks nobody. Both only read.
mkdir -p "$dir/tree"
git -C "$dir/tree" init -q
printf '* text eol=lf\n' >"$dir/tree/.gitattributes"
tr -d '\r' <"$dir/64k" | head -c 4096 >"$dir/4k-lf"
for d in $(seq -w 500); do
  mkdir "$dir/tree/d$d"
  for f in 1 2 3 4; do cp "$dir/4k-lf" "$dir/tree/d$d/f$f.txt"; done
done
compare ':' sh -c "exec '$binary' --check --configured '$dir'/tree/d*/*.txt" -- \
  sh -c "exec '$binary' --check --unix '$dir'/tree/d*/*.txt"
row "tolvane-convert --check --configured, 2,000 files of 4 KB in 500 folders of a git work tree" "8 MB" "--check --unix"
