#!/usr/bin/env bash
# Formats every tracked C/C++ source in place with the repository's .clang-format, in batches side by
# side, and says how many files changed. tools/check-format.sh then passes.
#   tools/format-code.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# Another major version of clang-format formats differently: the one ./brovix installs decides.
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing (sudo apt-get install $format)." >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
before=$(printf '%s\0' "${files[@]}" | xargs -0 md5sum)
printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" "$format" --style=file -i
after=$(printf '%s\0' "${files[@]}" | xargs -0 md5sum)
changed=$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep -c '^>' || true)
echo "Formatted ${#files[@]} C/C++ files: $changed changed."
