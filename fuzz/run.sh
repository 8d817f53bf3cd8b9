#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time: the
# validators, and the receive path (a phone on the stand-in's sockets, the
# link's receive thread, a listing, an SV1 or SV2 read or a write, each
# checked against what the phone sent). Fails on any finding
# (crash, sanitizer report, leak, a call that hangs); the number of inputs
# each ran is reported, not judged.
#
#   fuzz/run.sh [seconds per target]     (default: 60)
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWQXEFS_FUZZ=ON -DWQXEFS_TESTS=OFF >/dev/null
ninja -C "$build" -j8 fuzz_validators fuzz_receive_path >/dev/null

# run TARGET [OPTION...]: fuzzes TARGET for the given seconds from its own
# corpus.
run() {
  target=$1
  shift
  corpus="$build/corpus-$target"
  artifacts="$build/artifacts-$target"
  mkdir -p "$corpus" "$artifacts"
  log="$build/$target.log"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 "$@" \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$target: finding (exit $status); inputs in $artifacts" >&2
    exit 1
  fi
  echo "$target: ${runs:-0} inputs in ${seconds}s, no finding"
}

run fuzz_validators
# Inputs up to 4 KiB from the start: a listing of many records, a file of
# several blocks.
run fuzz_receive_path -max_len=4096 -len_control=0
