#!/usr/bin/env bash
# 200 pairs measured by parallel runs, all appending to one results, CSV and JSON Lines file,
# must leave the same entries and records as the same 200 runs one after another: equal as
# multisets, since parallel runs append in the order they finish.
# Usage: parallel_pairs.sh TOOL SCRATCH_DIR
set -euo pipefail
tool=$1
work=$2
# Started by name, as a user's script starts it, so that entries begin with "lorvenk ".
PATH="$(dirname "$(realpath "$tool")"):$PATH"
[ "$(command -v lorvenk)" -ef "$tool" ] || { echo "lorvenk on the PATH is not $tool" >&2; exit 1; }
pairs=200
jobs=8

rm -rf "$work"
mkdir -p "$work/pairs" "$work/sequential" "$work/parallel"
cd "$work"

# Noise pairs of 0 to 12 frames at 8000 Hz (320 bytes a frame), some with an odd byte over;
# every fourth pair also has a flag file, so that entries differ in layout as well as numbers.
: >pairs.list
for ((n = 0; n < pairs; n++)); do
  frames=$((n % 13))
  head -c $((frames * 320 + n % 3)) /dev/urandom >"pairs/a$n.raw"
  head -c $((frames * 320)) /dev/urandom >"pairs/b$n.raw"
  line="-i ../pairs/a$n.raw -o ../pairs/b$n.raw"
  if ((n % 4 == 0)); then
    head -c $((frames * 2)) /dev/urandom >"pairs/f$n.vad"
    line+=" -v ../pairs/f$n.vad"
  fi
  echo "$line" >>pairs.list
done

outputs=(-t results.txt -r 8000 -c runs.csv -j runs.jsonl)

(cd sequential
 while read -r line; do
   # shellcheck disable=SC2086 # the line holds option words without spaces
   lorvenk -q $line "${outputs[@]}" >/dev/null
 done <../pairs.list)

(cd parallel
 xargs -P "$jobs" -L 1 sh -c 'exec lorvenk -q "$@" -t results.txt -r 8000 -c runs.csv -j runs.jsonl >/dev/null' \
   lorvenk <../pairs.list)

fail() { echo "$*" >&2; exit 1; }

# One line per entry: an entry ends with its line of 126 hyphens and the empty line after it,
# which must not be taken for the start of the next entry (the first entry has none before it).
rule=$(printf '%126s' '' | tr ' ' -)
entries() {
  awk -v rule="$rule" '
    $0 == rule { print e; e = ""; after_rule = 1; next }
    after_rule && $0 == "" { after_rule = 0; next }
    { after_rule = 0; e = e $0 "|" }' "$1"
}

for side in sequential parallel; do
  [ "$(entries "$side/results.txt" | wc -l)" -eq "$pairs" ] || fail "$side: not $pairs entries"
  [ "$(wc -l <"$side/runs.jsonl")" -eq "$pairs" ] || fail "$side: not $pairs JSON records"
  [ "$(grep -c '^reference,' "$side/runs.csv")" -eq 1 ] || fail "$side: not one CSV header"
  head -n 1 "$side/runs.csv" | grep -q '^reference,' || fail "$side: CSV header not first"
done
cmp <(entries sequential/results.txt | sort) <(entries parallel/results.txt | sort) ||
  fail "the results entries differ"
cmp <(tail -n +2 sequential/runs.csv | sort) <(tail -n +2 parallel/runs.csv | sort) ||
  fail "the CSV rows differ"
cmp <(sort sequential/runs.jsonl) <(sort parallel/runs.jsonl) || fail "the JSON records differ"
rm -rf "$work"
