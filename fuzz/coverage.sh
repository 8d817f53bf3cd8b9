#!/bin/sh
# Line coverage of the library's link/ and efs/ by a fuzz target's corpus:
# builds the targets with clang's source coverage, replays the corpus that
# fuzz/run.sh grew and prints llvm-cov's report of those folders.
#
#   fuzz/coverage.sh [target]     (default: fuzz_receive_path)
set -eu

target=${1:-fuzz_receive_path}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz-coverage"
corpus="$root/build/fuzz/corpus-$target"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DWQXEFS_FUZZ=ON -DWQXEFS_TESTS=OFF >/dev/null
ninja -C "$build" -j8 "$target" >/dev/null

profile="$build/$target.profraw"
LLVM_PROFILE_FILE="$profile" "$build/fuzz/$target" -runs=0 -max_len=4096 "$corpus" >"$build/$target.log" 2>&1
llvm-profdata merge -sparse "$profile" -o "$build/$target.profdata"
llvm-cov report "$build/fuzz/$target" -instr-profile="$build/$target.profdata" \
  "$root/link" "$root/efs"
