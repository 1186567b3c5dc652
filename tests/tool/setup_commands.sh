#!/usr/bin/env bash
# The set-up a newcomer reads and the one CI runs are one: the README opens with its two
# commands, the first with the run-time set-up, the second with the tests' set-up; CI runs the
# second as it stands there; and the README's two apt-get lines name exactly the packages of
# each set that tools/install-dependencies installs.
# Usage: setup_commands.sh SOURCE_DIR
set -euo pipefail
cd "$1"
fail() { echo "$*" >&2; exit 1; }

mapfile -t opening < <(awk '/^```sh$/ {inside = 1; next} inside && /^```$/ {exit} inside' README.md)
[ ${#opening[@]} -eq 2 ] || fail "the README's first block holds ${#opening[@]} commands, not 2"
case "${opening[0]}" in
  "tools/install-dependencies && cmake --workflow --preset release && "*) ;;
  *) fail "the README's first command does not start with the set-up and the release build" ;;
esac
[ "${opening[1]}" = "tools/install-dependencies --tests && cmake --workflow --preset test" ] ||
  fail "the README's second command is not the set-up and the test preset: ${opening[1]}"
grep -q -x -F -- "${opening[1]}" .ci/run || fail ".ci/run does not run the README's test command"

compare() { # WHAT README_LINE LIST_OPTION
  local named installed
  named=$(echo "$2" | tr ' ' '\n' | sort)
  installed=$(tools/install-dependencies "$3" | sort)
  [ "$named" = "$installed" ] ||
    fail "the README's apt-get line of $1 and tools/install-dependencies $3 differ:
$(diff <(echo "$named") <(echo "$installed") || true)"
}
run_line=$(grep -E '^apt-get update && apt-get install -y ' README.md) ||
  fail "the README has no apt-get line of the run-time set"
compare "the run-time set" "${run_line#apt-get update && apt-get install -y }" --list
test_line=$(grep -E '^apt-get install -y ' README.md) ||
  fail "the README has no apt-get line of the tests' set"
compare "the tests' set" "${test_line#apt-get install -y }" --list-tests
echo "set-up commands agree"
