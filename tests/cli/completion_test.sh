#!/usr/bin/env bash
# The bash completion of wqxefs: subcommands, a subcommand's options, the
# global options after a subcommand, and paths on the phone from wqxefs's
# helper (a stand-in here that records what it was asked). Usage:
# completion_test.sh FILE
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
expect "mv mkdir mount" wqxefs m
expect "--daemon --cache-dir -d --device -h --help" wqxefs mount -
expect "-p --parents -d --device -h --help" wqxefs mkdir -
expect "-r --recursive --skip-existing -d --device -h --help" wqxefs -d p1 get -
expect "--device" wqxefs ls --dev
expect "--version" wqxefs --v
# The helper gets the phone named with -d and the word; what it prints is
# offered, one entry a line (names may hold spaces).
stand_in=$(mktemp)
trap 'rm -f "$stand_in"' EXIT
cat >"$stand_in" <<'STAND_IN'
#!/usr/bin/env bash
[ "$1 $2 $3 $4" = "-d p1 complete-remote --" ] || exit 1
printf '%s\n' "${5}a b" "${5}c/"
STAND_IN
chmod +x "$stand_in"
compopt() { :; }
expect "/m/a b /m/c/" "$stand_in" -d p1 ls /m/
expect "/m/a b /m/c/" "$stand_in" -d p1 get -r /m/
expect "/m/a b /m/c/" "$stand_in" -d p1 put local.txt /m/
expect "" "$stand_in" ls /m/
echo "completion ok"
