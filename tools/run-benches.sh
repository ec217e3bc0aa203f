#!/usr/bin/env bash
# Starts every benchmark of a build once in its short mode (BROVIX_BENCH_SHORT=1): the same work as
# a measured run with the fewest repetitions and no timing verdict, which a shared machine could
# not give. Fails when one cannot run: it is missing, ends with a status other than 0, is stopped
# by a signal or runs over its time limit (a short run takes seconds; one that hangs would hold the
# test command for ever); its output is shown. The measured runs stay with the person who measures.
#   tools/run-benches.sh [build folder] [seconds each at most]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
limit=${2:-240}
work=$(mktemp -d)
mkdir -m 0700 "$work/runtime"
trap 'rm -rf "$work"' EXIT
failed=0
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  program="$build/bench/$name"
  if [ ! -x "$program" ]; then
    echo "$name: not built"
    failed=1
    continue
  fi
  started=$(date +%s%N)
  status=0
  # Stopped at the limit, and killed 10 s later if it does not end then.
  BROVIX_BENCH_SHORT=1 XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen TMPDIR="$work" \
    timeout --kill-after=10 "$limit" "$program" >"$work/$name.log" 2>&1 </dev/null || status=$?
  took=$(( ($(date +%s%N) - started) / 1000000 ))
  if [ "$status" -eq 0 ]; then
    printf '%6d ms  %s\n' "$took" "$name"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$name ran over its limit of $limit s and was stopped; its last output:"
    tail -n 30 "$work/$name.log"
    failed=1
  else
    echo "$name could not run (exit status $status after $took ms):"
    tail -n 30 "$work/$name.log"
    failed=1
  fi
done
exit $failed
