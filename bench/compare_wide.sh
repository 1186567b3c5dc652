#!/usr/bin/env bash
# Times the tool with and without -w on noise at 16, 48 and 96 kHz, with --threads 1 and 8,
# best of ROUNDS, and prints each rate's ratio of the time with -w to the time without. Checks
# that the figures (the entry after its command line) are the same bytes for both thread counts.
#
# Usage: bench/compare_wide.sh [SECONDS] [ROUNDS]     (defaults: 300 seconds, 3 rounds)
# Environment:
#   BUILD_ROOT  build folder (default build/wide)
#   WORK        where the generated files go (default a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
rounds=${2:-3}
build_root=${BUILD_ROOT:-build/wide}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work" "$build_root"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool in $build_root/tool"
build_tool . "$build_root/tool"
tool_bin=$(realpath "$build_root/tool/lorvenk")
${CXX:-c++} -O2 -std=c++20 bench/make_noise_pair.cpp -o "$work/make_noise_pair"

# Prints the best wall time of `rounds` runs at `fs` with further arguments; the last run's
# entry stays in $work/`name`.txt.
best_of() {
  local fs=$1 name=$2
  shift 2
  local best=1000000 start end
  for ((r = 1; r <= rounds; ++r)); do
    rm -f "$work/$name.txt"
    start=$(now)
    "$tool_bin" -i "$work/ref$fs.raw" -o "$work/proc$fs.raw" -t "$work/$name.txt" -r "$fs" -q \
      "$@" >/dev/null
    end=$(now)
    best=$(min "$best" "$(calc "$end - $start")")
  done
  echo "$best"
}

status=0
for fs in 16000 48000 96000; do
  "$work/make_noise_pair" "$((seconds * fs))" "$work/ref$fs.raw" "$work/proc$fs.raw"
  cat "$work/ref$fs.raw" "$work/proc$fs.raw" >/dev/null  # into the page cache first
  declare -A t=()
  for threads in 1 8; do
    t[plain$threads]=$(best_of "$fs" "plain$threads" --threads "$threads")
    t[wide$threads]=$(best_of "$fs" "wide$threads" --threads "$threads" -w)
    tail -n +2 "$work/wide$threads.txt" >"$work/wide$threads.figures"
  done
  printf '== %d Hz, %d s, best of %d:\n' "$fs" "$seconds" "$rounds"
  for threads in 1 8; do
    printf '   --threads %d: %.3f s without -w, %.3f s with (%.2fx)\n' "$threads" \
      "${t[plain$threads]}" "${t[wide$threads]}" "$(calc "${t[wide$threads]} / ${t[plain$threads]}")"
  done
  if cmp -s "$work/wide1.figures" "$work/wide8.figures"; then
    echo "   figures with -w, 1 and 8 threads: identical bytes"
  else
    echo "   figures with -w, 1 and 8 threads: DIFFERENT"
    status=1
  fi
  rm -f "$work/ref$fs.raw" "$work/proc$fs.raw"
done
exit $status
