#!/usr/bin/env bash
# Every C and C++ file of the tree is formatted as .clang-format says: clang-format --dry-run
# -Werror on each, which prints what it would change. Skipped (77) without clang-format,
# unless LORVENK_REQUIRE_CLANG_FORMAT is set, as CI sets it.
# Usage: format_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not found"
  [ -n "${LORVENK_REQUIRE_CLANG_FORMAT:-}" ] && exit 1
  exit 77
fi
mapfile -d '' files < <(find src include python/src tests fuzz bench examples \
  -path 'tests/golden' -prune -o -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print0 |
  sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no C or C++ file found"; exit 1; }
clang-format --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
