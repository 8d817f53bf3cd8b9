#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time: the
# validators, and the receive path (a phone on the stand-in's sockets, the
# link's receive thread, a listing, an SV1 or SV2 read or a write, each
# checked against what the phone sent). Fails on any finding
# (crash, sanitizer report, leak, a call that hangs); the number of inputs
# each ran is reported, not judged.
#
#   fuzz/run.sh [seconds per target] [workers] [target...]
#
# Defaults: 60 seconds, one worker, both targets. With several workers each
# runs for the given time on the target's shared corpus, and the count is
# their sum.
set -eu

seconds=${1:-60}
workers=${2:-1}
[ $# -gt 2 ] && shift 2 || set -- fuzz_validators fuzz_receive_path
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWQXEFS_FUZZ=ON -DWQXEFS_TESTS=OFF >/dev/null
ninja -C "$build" -j8 fuzz_validators fuzz_receive_path >/dev/null

# The options of each target. Receive path: inputs up to 4 KiB from the
# start (a listing of many records, a file of several blocks).
options() {
  case $1 in
  fuzz_receive_path) echo "-max_len=4096 -len_control=0" ;;
  *) echo "" ;;
  esac
}

# run TARGET: fuzzes TARGET for the given seconds from its own corpus.
run() {
  target=$1
  corpus="$build/corpus-$target"
  artifacts="$build/artifacts-$target"
  logs="$build/logs-$target"
  rm -rf "$logs"
  mkdir -p "$corpus" "$artifacts" "$logs"
  status=0
  if [ "$workers" -gt 1 ]; then
    parallel="-jobs=$workers -workers=$workers"
  else
    parallel=""
  fi
  # shellcheck disable=SC2046,SC2086 # the options are words
  (cd "$logs" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    $(options "$target") $parallel -artifact_prefix="$artifacts/" "$corpus" >driver.log 2>&1) || status=$?
  [ "$workers" -gt 1 ] || mv "$logs/driver.log" "$logs/fuzz-0.log"
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$logs"/fuzz-*.log | awk '{ sum += $1 } END { print sum + 0 }')
  if [ "$status" -ne 0 ] || grep -l "ERROR: \|^receive path: " "$logs"/fuzz-*.log >/dev/null 2>&1; then
    tail -n 60 "$logs"/fuzz-*.log
    echo "$target: finding (exit $status); inputs in $artifacts" >&2
    exit 1
  fi
  echo "$target: $runs inputs in ${seconds}s ($workers workers), no finding"
}

for target in "$@"; do
  run "$target"
done
