#!/usr/bin/env bash
# Every C++ file keeps the one layout .clang-format gives it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found"; exit 1; }
if ! clang-format --dry-run -Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/iv_format.$$"; then
  grep -E '^[^ ].*: (error|warning):' "${TMPDIR:-/tmp}/iv_format.$$" | cut -d: -f1 | sort -u | head -n 20
  rm -f "${TMPDIR:-/tmp}/iv_format.$$"
  echo "these files are not as .clang-format lays them out: run clang-format -i on them"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/iv_format.$$"
echo "format test passed: ${#files[@]} files"
