#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a while, each from the fixtures of its format, as
# many at once as the process has cores (`nproc`, which honours taskset): more than that would
# share a core and stretch each input's time past its limit. Fails when one of them finds a crash
# or an input over its time limit; the input is kept in <build>/fuzz-artifacts and belongs among
# the fixtures once the fault is mended.
#   tools/run-fuzzers.sh [build folder] [seconds each]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
fixtures=tests/platform/fixtures
# Every fuzz/*Fuzzer.cpp, as fuzz/CMakeLists.txt builds them: a new fuzzer runs without being listed
# here. One without seeds below starts from its own corpus alone.
fuzzers=()
for source in fuzz/*Fuzzer.cpp; do
  fuzzers+=("$(basename "$source" .cpp)")
done
declare -A seeds=(
  [ZEQPropertyListFuzzer]="$fixtures/plist $fixtures/strings"
  [ZEQStringsFileFuzzer]="$fixtures/strings $fixtures/plist"
  [ZEQZipListingFuzzer]="$fixtures/zip"
  [ZEQTextLayoutFuzzer]="tests/ui/fixtures/text-layout"
)
# Seconds one input may take, with the margin a loaded machine needs: the slowest seed of the text
# layout (mixed-scripts, whose first glyph loads open the fallback fonts) takes 0.6-0.7 s under the
# sanitizers on a calm core and several times that on a busy one. That the layout stays linear in
# the text's length is held by bench/UITextLayoutBench's measured ratio, not by this limit, which
# still stops an input that hangs or grows far faster.
timeout=10
slots=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build/fuzz-artifacts"

declare -A running=()  # pid -> fuzzer
failed=0

start() {  # fuzzer
  local fuzzer=$1
  local corpus="$build/fuzz-corpus/$fuzzer"
  mkdir -p "$corpus"
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp" \
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$build/fuzz-artifacts/$fuzzer-" "$corpus" ${seeds[$fuzzer]:-} \
      >"$build/fuzz-artifacts/$fuzzer.log" 2>&1 &
  running[$!]=$fuzzer
}

finish_one() {  # waits for the next fuzzer to end and reports it
  local pid="" status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local fuzzer=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "$fuzzer: $(grep -E '^Done [0-9]+ runs' "$build/fuzz-artifacts/$fuzzer.log" || echo 'done')"
  else
    echo "$fuzzer found a fault:"
    tail -n 40 "$build/fuzz-artifacts/$fuzzer.log"
    failed=1
  fi
}

for fuzzer in "${fuzzers[@]}"; do
  if [ ! -x "$build/fuzz/$fuzzer" ]; then
    echo "$fuzzer: not built in $build (fuzz/$fuzzer.cpp has no program there)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

echo "Fuzzing ${#fuzzers[@]} targets for $seconds s each, $slots at once, $timeout s an input at most."
for fuzzer in "${fuzzers[@]}"; do
  [ "${#running[@]}" -lt "$slots" ] || finish_one
  start "$fuzzer"
done
while [ "${#running[@]}" -gt 0 ]; do
  finish_one
done
exit $failed
