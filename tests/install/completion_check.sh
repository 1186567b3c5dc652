#!/usr/bin/env bash
# The bash completion offers every option of the option tables after its command, file names
# after an option that takes a file, and the subcommands as the first word.
# Usage: completion_check.sh LORVENK_OPTIONS COMPLETION_SCRIPT
set -uo pipefail
list_tool=$1
# shellcheck source=/dev/null
source "$2"

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _lorvenk
}
offered() {
  local word
  for word in "${COMPREPLY[@]}"; do [ "$word" = "$1" ] && return 0; done
  return 1
}

failures=0
fail() { echo "$*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/signal.raw"

count=0
while IFS=$'\t' read -r command name value; do
  words=(lorvenk)
  [ "$command" = lorvenk ] || words+=("$command")
  complete_words "${words[@]}" "$name"
  offered "$name" || fail "lorvenk ${words[*]:1} $name: not offered (offered: ${COMPREPLY[*]})"
  # A prefix of the name offers it too.
  complete_words "${words[@]}" "${name:0:3}"
  offered "$name" || fail "lorvenk ${words[*]:1} ${name:0:3}: $name not offered"
  if [ "$value" = file ]; then
    complete_words "${words[@]}" "$name" "$scratch/sig"
    offered "$scratch/signal.raw" || fail "lorvenk ${words[*]:1} $name: no file name offered"
  fi
  count=$((count + 1))
done < <("$list_tool" --list)
[ "$count" -gt 0 ] || fail "the option list is empty"

for subcommand in summary check report; do
  complete_words lorvenk "${subcommand:0:2}"
  offered "$subcommand" || fail "lorvenk ${subcommand:0:2}: $subcommand not offered"
done
# An option of one command is not offered to another.
complete_words lorvenk check --tol
offered --tolerance || fail "check --tol: --tolerance not offered"
complete_words lorvenk --tol
offered --tolerance && fail "the measuring command is offered check's --tolerance"

[ "$failures" -eq 0 ] || exit 1
echo "$count options complete"
