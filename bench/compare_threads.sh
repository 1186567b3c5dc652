#!/usr/bin/env bash
# Times an hour of 48 kHz noise side by side: the tool with --threads 1, 4, 8 and one per
# CPU, the tool with its default thread count, an earlier build of the tool (BASELINE_REF, for
# "no slower than before"), and cat of both files to /dev/null. Checks that every run gives
# the same figures and the same frame counter, prints the ratios to cat, and fails where the
# default count takes more than twice the time of cat on a machine of 8 or more CPUs.
#
# Usage: bench/compare_threads.sh [MINUTES] [ROUNDS]     (defaults: 60 minutes, 5 rounds)
# Environment:
#   BUILD_ROOT    build folders (default build/threads)
#   WORK          where the generated files go (default a fresh temporary folder)
#   BASELINE_REF  git revision built as the earlier tool (default main; "none" skips it)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
rounds=${2:-5}
build_root=${BUILD_ROOT:-build/threads}
work=${WORK:-$(mktemp -d)}
baseline_ref=${BASELINE_REF:-main}
mkdir -p "$work" "$build_root"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool in $build_root/tool"
build_tool . "$build_root/tool"
tool_bin=$(realpath "$build_root/tool/lorvenk")

baseline_bin=
if [ "$baseline_ref" != none ]; then
  commit=$(git rev-parse --short "$baseline_ref")
  # One folder per revision: a build tree is never reused for other sources.
  baseline_dir=$build_root/baseline-$commit
  echo "== building the earlier tool from $baseline_ref ($commit) in $baseline_dir"
  if [ ! -x "$baseline_dir/build/lorvenk" ]; then
    rm -rf "$baseline_dir"
    mkdir -p "$baseline_dir/src"
    git archive "$commit" | tar -x -C "$baseline_dir/src"
    build_tool "$baseline_dir/src" "$baseline_dir/build"
  fi
  baseline_bin=$(realpath "$baseline_dir/build/lorvenk")
fi
make_noise_pair "$minutes"
cat "$work/ref.raw" "$work/proc.raw" >/dev/null  # into the page cache before any timing

cores=$(nproc)
runs=(one four eight all default)
declare -A thread_args=([one]="--threads 1" [four]="--threads 4" [eight]="--threads 8"
  [all]="--threads $cores" [default]="")
[ -n "$baseline_bin" ] && runs+=(baseline)
declare -A best
for name in "${runs[@]}" cat; do best[$name]=1000000; done

echo "== $rounds rounds, side by side (seconds: ${runs[*]}, cat)"
for ((r = 1; r <= rounds; ++r)); do
  times=()
  t=$(run_cat); best[cat]=$(min "${best[cat]}" "$t"); c=$t
  for name in one four eight all default; do
    # shellcheck disable=SC2086
    t=$(run_tool "$name" "$tool_bin" ${thread_args[$name]})
    best[$name]=$(min "${best[$name]}" "$t")
    times+=("$t")
  done
  if [ -n "$baseline_bin" ]; then
    t=$(run_tool baseline "$baseline_bin"); best[baseline]=$(min "${best[baseline]}" "$t")
    times+=("$t")
  fi
  printf '   round %d:' "$r"; printf ' %.3f' "${times[@]}" "$c"; printf '\n'
done

# The entry's first line repeats the command line, and the console echoes the options before
# the first frame: both differ with the arguments, the rest must not.
status=0
for name in "${runs[@]}"; do
  tail -n +2 "$work/$name/results.txt" >"$work/$name/figures.txt"
  sed -n '/ Frame:/,$p' "$work/$name/console.txt" >"$work/$name/counter.txt"
done
for name in "${runs[@]:1}"; do
  for file in figures.txt counter.txt; do
    if cmp -s "$work/one/$file" "$work/$name/$file"; then
      echo "== $file of '$name' and 'one': identical bytes"
    else
      echo "== $file of '$name' and 'one': DIFFERENT"
      status=1
    fi
  done
done

printf '== %d CPUs available; best of %d rounds:\n' "$cores" "$rounds"
for name in one four eight all default; do
  printf '   %-13s %.3f s  (%.1fx cat)\n' "${thread_args[$name]:-default}" "${best[$name]}" \
    "$(calc "${best[$name]} / ${best[cat]}")"
done
if [ -n "$baseline_bin" ]; then
  printf '   earlier tool  %.3f s  (%.1fx cat)\n' "${best[baseline]}" \
    "$(calc "${best[baseline]} / ${best[cat]}")"
  printf '   --threads 1 / earlier tool: %.2f\n' "$(calc "${best[one]} / ${best[baseline]}")"
fi
printf '   cat           %.3f s\n' "${best[cat]}"
printf '   speed-up of the default over --threads 1: %.1fx\n' \
  "$(calc "${best[one]} / ${best[default]}")"

if [ "$cores" -ge 8 ] && ! awk "BEGIN { exit !(${best[default]} <= 2 * ${best[cat]}) }"; then
  echo "== the default count takes more than twice the time of cat"
  status=1
fi

if [ -x /usr/bin/time ]; then
  for args in "--threads 1" ""; do
    # shellcheck disable=SC2086
    rss=$(peak_kb default "$tool_bin" $args)
    echo "== peak resident memory (${args:-default}): $rss KB"
  done
fi
exit $status
