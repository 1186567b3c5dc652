#!/usr/bin/env bash
# Times the tool against the same tool built with the literal per-butterfly transform, side
# by side on a generated pair of 48 kHz files, checks that both print the same bytes, and
# compares with reading both files with cat.
#
# Usage: bench/compare_literal.sh [MINUTES] [ROUNDS]     (defaults: 10 minutes, 5 rounds)
# Environment: BUILD_ROOT (default build/compare), WORK (default a fresh temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
rounds=${2:-5}
build_root=${BUILD_ROOT:-build/compare}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool and the literal-transform build in $build_root"
build_tool . "$build_root/fast"
build_tool . "$build_root/literal" -DLORVENK_LITERAL_FFT=ON
make_noise_pair "$minutes"

fast_bin=$(realpath "$build_root/fast/lorvenk")
literal_bin=$(realpath "$build_root/literal/lorvenk")
best_fast=1000000
best_literal=1000000
best_cat=1000000
echo "== $rounds rounds, side by side (seconds: tool, literal build, cat)"
for ((r = 1; r <= rounds; ++r)); do
  c=$(run_cat)
  f=$(run_tool fast "$fast_bin")
  l=$(run_tool literal "$literal_bin")
  printf '   round %d: %.3f  %.3f  %.3f\n' "$r" "$f" "$l" "$c"
  best_fast=$(min "$best_fast" "$f")
  best_literal=$(min "$best_literal" "$l")
  best_cat=$(min "$best_cat" "$c")
done

status=0
for file in console.txt results.txt; do
  if cmp -s "$work/fast/$file" "$work/literal/$file"; then
    echo "== $file: identical bytes"
  else
    echo "== $file: DIFFERENT"
    status=1
  fi
done

printf '== best of %d: tool %.3f s, literal build %.3f s, cat of both files %.3f s\n' \
  "$rounds" "$best_fast" "$best_literal" "$best_cat"
printf '== speed-up over the literal build: %.1fx\n' "$(calc "$best_literal / $best_fast")"
printf '== tool time / cat time: %.1f\n' "$(calc "$best_fast / $best_cat")"

if [ -x /usr/bin/time ]; then
  rss=$(peak_kb fast "$fast_bin")
  echo "== peak resident memory of the tool: $rss KB"
fi
exit $status
