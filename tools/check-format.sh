#!/usr/bin/env bash
# Fails, naming the files, when a tracked C/C++ source is not as clang-format leaves it with the
# repository's .clang-format. The files are checked in batches, side by side.
#   tools/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# Another major version of clang-format formats differently: the one ./brovix installs decides.
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing (./brovix test installs it)." >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
# Each batch reports into a file of its own: the reports of batches running side by side would mix.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
status=0
printf '%s\0' "${files[@]}" | REPORTS=$reports xargs -0 -n 40 -P "$(nproc)" sh -c \
  '"$0" --style=file --dry-run --Werror --ferror-limit=1 "$@" >"$REPORTS/$$" 2>&1' "$format" || status=$?
mapfile -t unformatted < <(cat "$reports"/* | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (tools/format-code.sh formats them):"
  printf '  %s\n' "${unformatted[@]}"
  echo "${#unformatted[@]} of ${#files[@]} files are not formatted."
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # A failure that names no file: a broken .clang-format or a clang-format that could not run.
  cat "$reports"/*
  exit 2
fi
echo "All ${#files[@]} C/C++ files are formatted."
