#!/usr/bin/env bash
# Builds the fuzz targets (clang, address and undefined-behaviour sanitizers, into build-fuzz/)
# and runs each for SECONDS seconds, one after another, from its seed corpus. Inputs that
# crash, leak, time out or take more than 512 MiB are kept under build-fuzz/fuzz-findings/.
# Exits non-zero when any target found something.
# Usage: bench/fuzz/run.sh SECONDS [TARGET...]    (default: every target)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:?usage: bench/fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_recording fuzz_recording_save fuzz_header_xml fuzz_score_pages fuzz_filter
  fuzz_settings)
jobs=${FUZZ_BUILD_JOBS:-2}

scripts/install-deps
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONNEX_FUZZ=ON >/dev/null
nice -n 10 cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

out=build-fuzz/fuzz-findings
work=build-fuzz/fuzz-corpus
mkdir -p "$out" "$work"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# Every run writes its input to a file (and the save target flushes it): in memory where the
# machine has such a folder.
scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
export TMPDIR=$(mktemp -d "$scratch/sonnex-fuzz-run.XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT

failed=()
summary=()
for target in "${targets[@]}"; do
  seeds=bench/fuzz/corpus/$target
  # The save target starts from the recordings the reading target starts from.
  [ "$target" != fuzz_recording_save ] || seeds=bench/fuzz/corpus/fuzz_recording
  # New inputs the fuzzer finds go to the work corpus, never into the committed seeds.
  rm -rf "$out/$target"
  mkdir -p "$work/$target" "$out/$target"
  log=$out/$target.log
  echo "== $target: ${seconds}s"
  rc=0
  nice -n 10 "build-fuzz/bench/fuzz/$target" "$work/$target" "$seeds" \
    -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/$target/" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$last")
  speed=$(sed -nE 's/.* exec\/s: ([0-9]+).*/\1/p' <<<"$last")
  found=$(find "$out/$target" -type f | wc -l)
  line=$(printf '%-16s runs %-9s exec/s %-6s cov %-6s ft %-6s corpus %-10s findings %s' \
    "$target" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found")
  summary+=("$line")
  echo "$line"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed+=("$target")
    echo "   exit status $rc; kept inputs in $out/$target/; last lines of $log:"
    tail -n 40 "$log" | sed 's/^/   /'
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
