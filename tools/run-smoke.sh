#!/usr/bin/env bash
# Starts the built game for a moment on the offscreen platform and checks that it exits cleanly.
set -euo pipefail
build=${1:-build}
home=$(mktemp -d)
mkdir -m 0700 "$home/runtime"
trap 'rm -rf "$home"' EXIT
XDG_RUNTIME_DIR="$home/runtime" BROVIX_HOME="$home/container" BROVIX_ALBUM="$home/album" QT_QPA_PLATFORM=offscreen \
  "$build/brovix" --exit-after 1 2>"$home/log"
test -d "$home/container/tmp"
# Errors the game logs on its own (no content host here, no sound device) are shown, not fatal.
grep "Error" "$home/log" | head -n 5 || true
echo "Smoke run: the game started and quit cleanly."
