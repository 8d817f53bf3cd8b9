#!/bin/sh
# Builds the validator fuzz target with clang and runs it for a bounded time.
# Fails on any finding (crash, sanitizer report, leak) and when fewer inputs
# ran than asked.
#
#   fuzz/run.sh [seconds] [minimum runs]     (defaults: 60, 1000000)
set -eu

seconds=${1:-60}
minimum=${2:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWQXEFS_FUZZ=ON -DWQXEFS_TESTS=OFF >/dev/null
ninja -C "$build" -j8 fuzz_validators >/dev/null

corpus="$build/corpus"
artifacts="$build/artifacts"
mkdir -p "$corpus" "$artifacts"
log="$build/fuzz_validators.log"

status=0
"$build/fuzz/fuzz_validators" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz_validators: finding (exit $status); inputs in $artifacts" >&2
  exit 1
fi
if [ -z "$runs" ] || [ "$runs" -lt "$minimum" ]; then
  tail -n 20 "$log"
  echo "fuzz_validators: only ${runs:-0} inputs ran, fewer than $minimum" >&2
  exit 1
fi
echo "fuzz_validators: $runs inputs in ${seconds}s, no finding"
