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
# A private container that cannot be used ends the game at once with its reason.
touch "$home/not-a-folder"
status=0
XDG_RUNTIME_DIR="$home/runtime" BROVIX_HOME="$home/not-a-folder" QT_QPA_PLATFORM=offscreen \
  "$build/brovix" --exit-after 5 2>"$home/refused.log" || status=$?
[ "$status" -eq 1 ] || { echo "A game on an unusable container exited with status $status"; exit 1; }
grep -qF "cannot be used ($home/not-a-folder is not a folder); quitting." "$home/refused.log"
echo "Smoke run: the game started and quit cleanly."
