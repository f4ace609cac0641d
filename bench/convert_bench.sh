#!/usr/bin/env bash
# tolvane-convert --unix against dos2unix: one 100 MB CR LF file (against cp + dos2unix, the cp
# being the backup dos2unix does not make) and 10,000 files of 4 KB. Each side gets a fresh copy
# of the input before every run, outside the timing; the runs alternate, and the medians count.
# Every file tolvane-convert writes is flushed to disk, dos2unix flushes nothing.
# Usage: convert_bench.sh TOLVANE_CONVERT_BINARY [RUNS]. Prints ROW lines for scripts/bench.
set -euo pipefail
binary="$(readlink -f "$1")"
runs="${2:-5}"
dir="${BENCH_DIR:-/tmp/tolvane-bench}/convert"
rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT

# CR LF lines of 64 bytes: 100 MB in one file, and 10,000 files of 4 KB, 64 whole lines each.
printf 'The quick brown fox jumps over the lazy dog, again and again!!\r\n%.0s' $(seq 1024) >"$dir/64k"
for _ in $(seq 1600); do cat "$dir/64k"; done >"$dir/large.src"
mkdir "$dir/many.src"
head -c $((10000 * 4096)) "$dir/large.src" | split -b 4096 -a 5 -d --additional-suffix=.txt - "$dir/many.src/f"

# "seconds peak_kb" of one run of the command after `--`, run in $dir/work.
timed() {
  local out
  out=$(cd "$dir/work" && /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)
  echo "$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# compare SETUP OURS... -- ANCHOR...: the two in turn, $runs times each, after SETUP in a fresh
# folder every time; sets the median seconds and peak kilobytes of both.
compare() {
  local setup="$1"; shift
  local ours=() anchor=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  anchor=("$@")
  : >"$dir/ours.txt"; : >"$dir/anchor.txt"
  for _ in $(seq "$runs"); do
    for side in ours anchor; do
      rm -rf "$dir/work"; mkdir "$dir/work"; (cd "$dir/work" && eval "$setup"); sync
      if [ $side = ours ]; then timed "${ours[@]}" >>"$dir/ours.txt"; else timed "${anchor[@]}" >>"$dir/anchor.txt"; fi
    done
  done
  ours_s=$(cut -d' ' -f1 "$dir/ours.txt" | median)
  ours_kb=$(cut -d' ' -f2 "$dir/ours.txt" | median)
  anchor_s=$(cut -d' ' -f1 "$dir/anchor.txt" | median)
  anchor_kb=$(cut -d' ' -f2 "$dir/anchor.txt" | median)
}

row() {  # operation size anchor_name
  printf 'ROW\t%s\t%s\t%.3f s\t%s\t%.3f s\t%.2f\t%d MB (anchor %d MB)\n' "$1" "$2" "$ours_s" "$3" \
    "$anchor_s" "$(echo "$ours_s / $anchor_s" | bc -l)" "$((${ours_kb%.*} / 1024))" "$((${anchor_kb%.*} / 1024))"
}

compare 'cp ../large.src a.txt' "$binary" --unix a.txt -- sh -c 'cp a.txt a.txt.bak && dos2unix -q a.txt'
row "tolvane-convert --unix, one CR LF file, with .bak" "100 MB" "cp + dos2unix"

# The same CR LF lines as UTF-16LE with its mark, 100 MB, against the pipeline a user would
# write for it with dos2unix, which reads 8-bit text only (and cp for the backup it lacks).
{ printf '\xff\xfe'; head -c $((50 << 20)) "$dir/large.src" | iconv -f UTF-8 -t UTF-16LE; } >"$dir/utf16.src"
compare 'cp ../utf16.src a.txt' "$binary" --unix a.txt -- sh -c \
  'cp a.txt a.txt.bak && iconv -f UTF-16LE -t UTF-8 a.txt | dos2unix -q | iconv -f UTF-8 -t UTF-16LE >b.txt && mv b.txt a.txt'
row "tolvane-convert --unix, one UTF-16LE CR LF file, with .bak" "100 MB" "cp + iconv | dos2unix | iconv"

compare 'cp -r ../many.src d' sh -c "exec '$binary' --unix d/*.txt" -- sh -c 'exec dos2unix -q d/*.txt'
row "tolvane-convert --unix, 10,000 files of 4 KB, with .bak" "40 MB" "dos2unix"

compare 'cp -r ../many.src d' sh -c "exec '$binary' --unix --no-backup d/*.txt" -- sh -c 'exec dos2unix -q d/*.txt'
row "tolvane-convert --unix --no-backup, 10,000 files of 4 KB" "40 MB" "dos2unix"
