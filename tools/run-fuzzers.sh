#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a while, all at once, each from the fixtures of its
# format. Fails when one of them finds a crash; the crashing input is kept in <build>/fuzz-artifacts
# and belongs among the fixtures once the fault is mended.
#   tools/run-fuzzers.sh [build folder] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
fixtures=tests/platform/fixtures
declare -A seeds=(
  [ZEQPropertyListFuzzer]="$fixtures/plist $fixtures/strings"
  [ZEQStringsFileFuzzer]="$fixtures/strings $fixtures/plist"
  [ZEQZipListingFuzzer]="$fixtures/zip"
  [ZEQTextLayoutFuzzer]="tests/ui/fixtures/text-layout"
)
# Seconds one input may take: the text layout is linear, and a paragraph of a few hundred
# thousand characters is laid out, asked about and drawn well within this under the sanitizers.
declare -A timeouts=(
  [ZEQTextLayoutFuzzer]=3
)
mkdir -p "$build/fuzz-artifacts"
pids=()
for fuzzer in "${!seeds[@]}"; do
  corpus="$build/fuzz-corpus/$fuzzer"
  mkdir -p "$corpus"
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp" \
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout="${timeouts[$fuzzer]:-10}" -rss_limit_mb=2048 \
      -artifact_prefix="$build/fuzz-artifacts/$fuzzer-" "$corpus" ${seeds[$fuzzer]} \
      >"$build/fuzz-artifacts/$fuzzer.log" 2>&1 &
  pids+=("$!:$fuzzer")
done
failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  fuzzer=${entry#*:}
  if wait "$pid"; then
    echo "$fuzzer: $(grep -E '^Done [0-9]+ runs' "$build/fuzz-artifacts/$fuzzer.log" || echo 'done')"
  else
    echo "$fuzzer found a fault:"
    tail -n 40 "$build/fuzz-artifacts/$fuzzer.log"
    failed=1
  fi
done
exit $failed
