#!/usr/bin/env bash
# Runs golden cases under valgrind memcheck. Clean means: no memory error, no leak of any
# kind, and the exact console and results of the golden run. Exits 77 (skipped) without
# valgrind.
#   memcheck_golden.sh <lorvenk binary> <golden folder> <case id>...
set -euo pipefail
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind not found: skipped"
  exit 77
fi
binary=$1
golden=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$binary" "$work/bin/lorvenk"  # run by name, so the entry's command line reads "lorvenk"
ln -s "$golden/signals" "$work/signals"

for id in "$@"; do
  IFS=$'\t' read -r _ rate ref proc flags _ < <(grep "^${id}	" "$golden/cases.tsv")
  args=(-i "$ref" -o "$proc" -t results.txt -r "$rate")
  [ "$flags" = "-" ] || args+=(-v "$flags")
  rm -f "$work/results.txt"
  status=0
  (cd "$work" && PATH="$work/bin:$PATH" valgrind --quiet --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=all --errors-for-leak-kinds=all lorvenk "${args[@]}" >console) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$id: exit status $status under memcheck"
    exit 1
  fi
  cmp "$work/console" "$golden/expected/$id.console"
  cmp "$work/results.txt" "$golden/expected/$id.results"
  echo "$id: clean"
done
