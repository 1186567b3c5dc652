#!/usr/bin/env bash
# Runs every fuzzer listed in a fuzz build's fuzzers.txt for a bounded time, each starting from
# a copy of its committed seed corpus. Fails on the first finding and keeps the input that
# caused it.
#   fuzz/run_fuzzers.sh <build>/fuzz/fuzzers.txt <seconds per target> [libFuzzer options...]
set -euo pipefail
list=$1
seconds=$2
shift 2

# libvorbis leaks on every malformed Ogg file it is handed (see the file named here).
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/cmake/leak_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
while read -r fuzzer max_len seeds; do
  [ -n "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d "${TMPDIR:-/tmp}/${name}.XXXXXX")
  mkdir "$work/corpus" "$work/tmp"
  cp "$seeds"/* "$work/corpus/"
  echo "== $name: ${seconds}s, max_len $max_len"
  if (cd "$work" && TMPDIR="$work/tmp" "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
        -artifact_prefix="$work/" -print_final_stats=1 "$@" "$work/corpus" >"$work/log" 2>&1); then
    grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
    rm -rf "$work"
  else
    tail -n 60 "$work/log"
    echo "== $name found a fault; the input and the log stay in $work"
    status=1
  fi
done <"$list"
exit $status
