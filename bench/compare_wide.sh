#!/usr/bin/env bash
# Times the tool with and without -w, side by side (plain and -w runs alternate, round after
# round), on an hour of 48 kHz noise by default, at the default thread count and with
# --threads 1; prints the median wall and CPU seconds of each and the ratios of the time with
# -w to the time without, with the load average before and after. Checks that the figures
# (the entry after its command line) with -w are the same bytes at the default count, at 1, 2
# and 8 threads.
#
# Usage: bench/compare_wide.sh [SECONDS] [ROUNDS]     (defaults: 3600 seconds, 5 rounds)
# Environment:
#   RATES       the rates measured (default "48000")
#   BUILD_ROOT  build folder (default build/wide)
#   WORK        where the generated files go (default a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3600}
rounds=${2:-5}
rates=${RATES:-48000}
build_root=${BUILD_ROOT:-build/wide}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work" "$build_root"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool in $build_root/tool"
build_tool . "$build_root/tool"
tool_bin=$(realpath "$build_root/tool/lorvenk")
${CXX:-c++} -O2 -std=c++20 bench/make_noise_pair.cpp -o "$work/make_noise_pair"

# One run at `fs` with further arguments: appends "wall cpu" to $work/`name`.times; the entry
# stays in $work/`name`.txt.
run_once() {
  local fs=$1 name=$2
  shift 2
  rm -f "$work/$name.txt"
  /usr/bin/time -f "%e %U %S" -o "$work/$name.time" \
    "$tool_bin" -i "$work/ref$fs.raw" -o "$work/proc$fs.raw" -t "$work/$name.txt" -r "$fs" -q \
    "$@" >/dev/null
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/$name.time" >>"$work/$name.times"
}

# The median of column `column` of $work/`name`.times.
median() {
  sort -n -k"$2" "$work/$1.times" | awk -v c="$2" '{ v[NR] = $c } END {
    printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

status=0
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for fs in $rates; do
  "$work/make_noise_pair" "$((seconds * fs))" "$work/ref$fs.raw" "$work/proc$fs.raw"
  cat "$work/ref$fs.raw" "$work/proc$fs.raw" >/dev/null # into the page cache first
  rm -f "$work"/*.times
  for ((r = 1; r <= rounds; ++r)); do
    run_once "$fs" plain_default
    run_once "$fs" wide_default -w
    run_once "$fs" plain_one --threads 1
    run_once "$fs" wide_one --threads 1 -w
  done
  printf '== %d Hz, %d s, medians of %d rounds (wall s, CPU s):\n' "$fs" "$seconds" "$rounds"
  for threads in default one; do
    pw=$(median "plain_$threads" 1)
    pc=$(median "plain_$threads" 2)
    ww=$(median "wide_$threads" 1)
    wc=$(median "wide_$threads" 2)
    printf '   %-16s without -w %s wall %s CPU, with -w %s wall %s CPU: %.2fx wall, %.2fx CPU\n' \
      "$([ "$threads" = one ] && echo "--threads 1" || echo "default threads")" \
      "$pw" "$pc" "$ww" "$wc" "$(calc "$ww / $pw")" "$(calc "$wc / $pc")"
  done
  tail -n +2 "$work/wide_default.txt" >"$work/wide_default.figures"
  for threads in 1 2 8; do
    run_once "$fs" "wide$threads" --threads "$threads" -w
    tail -n +2 "$work/wide$threads.txt" >"$work/wide$threads.figures"
    if cmp -s "$work/wide_default.figures" "$work/wide$threads.figures"; then
      echo "   figures with -w, default and $threads threads: identical bytes"
    else
      echo "   figures with -w, default and $threads threads: DIFFERENT"
      status=1
    fi
  done
  rm -f "$work/ref$fs.raw" "$work/proc$fs.raw"
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
