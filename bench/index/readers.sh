#!/usr/bin/env bash
# Readers beside a first scan: while `sonnexctl index` fills a fresh database from a tree of
# COUNT recordings, `sonnexctl list --limit 20` runs again and again; prints how long each
# listing took (median and longest) and how long the scan took.
# Usage: bench/index/readers.sh [BUILD_DIR]   (COUNT=20000 by default)
set -euo pipefail
build=$(realpath "${1:-build}")
count=${COUNT:-20000}
zelgen=$build/tools/zelgen/zelgen
sonnexctl=$build/tools/sonnexctl/sonnexctl
work=$(mktemp -d "${TMPDIR:-/tmp}/sonnex-bench-readers.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$zelgen" tree "$work/rec" --count "$count" --seed 7 --plain >/dev/null
export SONNEX_DATA_ROOT="$work/root"
"$sonnexctl" folders add "$work/rec" >/dev/null 2>&1 || true
# The database exists, empty, before the scan starts, so that every listing has one to read.
"$sonnexctl" index --folder "$work/empty-$$" >/dev/null 2>&1 || true

start=$(date +%s.%N)
"$sonnexctl" index --folder "$work/rec" >/dev/null 2>"$work/index.err" &
indexer=$!
: >"$work/times"
while kill -0 "$indexer" 2>/dev/null; do
  t0=$(date +%s.%N)
  "$sonnexctl" list --limit 20 >/dev/null 2>&1 || echo "list failed" >&2
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }' >>"$work/times"
done
wait "$indexer" || { cat "$work/index.err" >&2; exit 1; }
end=$(date +%s.%N)
sort -n "$work/times" >"$work/sorted"
n=$(wc -l <"$work/sorted")
median=$(sed -n "$(( (n + 1) / 2 ))p" "$work/sorted")
longest=$(tail -n 1 "$work/sorted")
awk -v s="$start" -v e="$end" -v n="$n" -v m="$median" -v l="$longest" -v c="$count" \
  'BEGIN { printf "scan of %d recordings: %.1f s; %d listings beside it: median %s s, longest %s s\n", c, e - s, n, m, l }'
tail -n 1 "$work/index.err"
