#!/usr/bin/env bash
# Times -d auto on MINUTES of 48 kHz noise whose delay holds and on the same noise whose delay
# drifts by PPM, best of ROUNDS, and prints what the drifting run costs over the held one: the
# processed signal is then resampled at the drift's rate. Prints the machine's load too.
#
# Usage: bench/compare_drift.sh [MINUTES] [PPM] [ROUNDS]     (defaults: 10 minutes, 100, 3)
# Environment:
#   BUILD_ROOT  build folder (default build/drift)
#   WORK        where the generated files go (default a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
ppm=${2:-100}
rounds=${3:-3}
build_root=${BUILD_ROOT:-build/drift}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work" "$build_root"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool in $build_root/tool"
build_tool . "$build_root/tool"
tool_bin=$(realpath "$build_root/tool/lorvenk")
${CXX:-c++} -O2 -std=c++20 bench/make_drift_pair.cpp -o "$work/make_drift_pair"
echo "== generating $minutes minutes of 48 kHz noise, held and drifting by $ppm ppm, in $work"
"$work/make_drift_pair" "$((minutes * 60 * 48000))" "$ppm" "$work/ref.raw" "$work/held.raw" \
  "$work/drifting.raw"
cat "$work"/*.raw >/dev/null # into the page cache first

best_of() {
  local proc=$1 best=1000000 start end
  for ((r = 1; r <= rounds; ++r)); do
    rm -f "$work/$proc.txt"
    start=$(now)
    "$tool_bin" -i "$work/ref.raw" -o "$work/$proc.raw" -t "$work/$proc.txt" -r 48000 -q \
      -d auto >"$work/$proc.console"
    end=$(now)
    best=$(min "$best" "$(calc "$end - $start")")
  done
  echo "$best"
}

echo "== load before: $(uptime)"
held=$(best_of held)
drifting=$(best_of drifting)
echo "== load after: $(uptime)"
grep -h "^Drift followed" "$work/drifting.txt" || echo "(no drift followed)"
echo "held delay:     $held s"
echo "drifting delay: $drifting s ($(calc "$drifting / $held") x the held one)"
