#!/usr/bin/env bash
# Times a list of short pairs measured two ways: one process per pair through `xargs -P 8`,
# and one process for the whole list through --pairs (default threads). Both append to a
# results file and a JSON Lines file; their entries and records must be the same as sets
# (xargs appends in the order the runs finish). Prints the best whole-process times and the
# pairs per second.
#
# Usage: bench/compare_pairs.sh [PAIRS] [SECONDS] [ROUNDS]   (defaults: 400 pairs of 5 s, 5 rounds)
# Environment:
#   BUILD_ROOT  build folder (default build/pairs)
#   WORK        where the generated files go (default a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=${1:-400}
seconds=${2:-5}
rounds=${3:-5}
build_root=${BUILD_ROOT:-build/pairs}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work" "$build_root"
# shellcheck source=bench/compare_common.sh
. bench/compare_common.sh

echo "== building the tool in $build_root/tool"
build_tool . "$build_root/tool"
# Started by name, as a user's script starts it, so that every entry begins with "lorvenk ".
mkdir -p "$work/bin"
ln -sf "$(realpath "$build_root/tool/lorvenk")" "$work/bin/lorvenk"
PATH="$work/bin:$PATH"

echo "== generating $pairs pairs of $seconds s of 16 kHz noise in $work/pairs"
mkdir -p "$work/pairs"
: >"$work/pairs.tsv"
: >"$work/pairs.args"
bytes=$((seconds * 16000 * 2))
for ((n = 0; n < pairs; n++)); do
  head -c "$bytes" /dev/urandom >"$work/pairs/a$n.raw"
  head -c "$bytes" /dev/urandom >"$work/pairs/b$n.raw"
  printf '../pairs/a%d.raw\t../pairs/b%d.raw\n' "$n" "$n" >>"$work/pairs.tsv"
  printf -- '-i ../pairs/a%d.raw -o ../pairs/b%d.raw\n' "$n" "$n" >>"$work/pairs.args"
done
cat "$work"/pairs/* >/dev/null  # into the page cache before any timing

# Both sides run "lorvenk -q -i A -o B -t results.txt -r 16000 -j runs.jsonl", so that the
# entries' first lines agree.
outputs=(-t results.txt -r 16000 -j runs.jsonl)
run_xargs() {
  mkdir -p "$work/xargs" && rm -f "$work/xargs"/results.txt "$work/xargs"/runs.jsonl
  local start end
  start=$(now)
  (cd "$work/xargs" && xargs -P 8 -L 1 sh -c 'exec lorvenk -q "$@" -t results.txt -r 16000 -j runs.jsonl' \
    lorvenk <../pairs.args)
  end=$(now)
  calc "$end - $start"
}
run_list() {
  mkdir -p "$work/list" && rm -f "$work/list"/results.txt "$work/list"/runs.jsonl
  local start end
  start=$(now)
  (cd "$work/list" && lorvenk -q --pairs ../pairs.tsv "${outputs[@]}")
  end=$(now)
  calc "$end - $start"
}

best_xargs=1000000
best_list=1000000
echo "== $rounds rounds (seconds: xargs -P 8, --pairs)"
for ((r = 1; r <= rounds; ++r)); do
  x=$(run_xargs); best_xargs=$(min "$best_xargs" "$x")
  l=$(run_list); best_list=$(min "$best_list" "$l")
  printf '   round %d: %.3f %.3f\n' "$r" "$x" "$l"
done

# One line per entry (see tests/parallel_pairs.sh), compared as sorted sets.
rule=$(printf '%126s' '' | tr ' ' -)
entries() {
  awk -v rule="$rule" '
    $0 == rule { print e; e = ""; after_rule = 1; next }
    after_rule && $0 == "" { after_rule = 0; next }
    { after_rule = 0; e = e $0 "|" }' "$1" | sort
}
status=0
if cmp -s <(entries "$work/xargs/results.txt") <(entries "$work/list/results.txt") &&
   cmp -s <(sort "$work/xargs/runs.jsonl") <(sort "$work/list/runs.jsonl") &&
   [ "$(wc -l <"$work/list/runs.jsonl")" -eq "$pairs" ]; then
  echo "== entries and records of both: the same $pairs, as sets"
else
  echo "== entries or records DIFFER"
  status=1
fi
if cmp -s "$work/list/runs.jsonl" <(cd "$work/list" && lorvenk -q --pairs ../pairs.tsv \
  -t /dev/null -r 16000 -j /dev/stdout); then
  echo "== --pairs again: the same records in the same order"
else
  echo "== --pairs again: the records DIFFER"
  status=1
fi

printf '== %d CPUs available; best of %d rounds:\n' "$(nproc)" "$rounds"
printf '   xargs -P 8   %.3f s  (%.0f pairs/s)\n' "$best_xargs" "$(calc "$pairs / $best_xargs")"
printf '   --pairs      %.3f s  (%.0f pairs/s)\n' "$best_list" "$(calc "$pairs / $best_list")"
printf '   --pairs / xargs -P 8: %.1fx the pairs per second\n' "$(calc "$best_xargs / $best_list")"
exit $status
