#!/usr/bin/env bash
# The bash completion of wqxefs: subcommands, a subcommand's options, the
# global options after a subcommand. Usage: completion_test.sh FILE
set -euo pipefail
source "$1"

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _wqxefs
  echo "${COMPREPLY[*]}"
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'" >&2
    exit 1
  fi
}

expect "ls" wqxefs l
expect "mv mkdir" wqxefs m
expect "-p --parents -d --device -h --help" wqxefs mkdir -
expect "-r --recursive -d --device -h --help" wqxefs -d p1 get -
expect "--device" wqxefs ls --dev
expect "--version" wqxefs --v
echo "completion ok"
