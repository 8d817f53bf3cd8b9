#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every workload: the library, the
# direct client and the raw transport side by side, interleaved at random in
# one run. Writes build/bench/results.json and turns it into
# docs/performance.md, with the run kept in docs/performance-before.json
# (when there is one) beside it. Every workload checks what it read, wrote or
# listed; the script fails when a workload failed. Then, where /dev/fuse is
# there, the mount beside the command-line tool (bench/mount_bench.py) into
# docs/mount-performance.md. Not part of the test command.
#
#   bash scripts/bench.sh [REPETITIONS]       (default 15)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
repetitions=${1:-15}

bash scripts/install-deps.sh cmake ninja-build g++ libcli11-dev libbenchmark-dev python3 pkg-config fuse3 libfuse3-dev

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWQXEFS_BENCH=ON -DWQXEFS_TESTS=OFF >/dev/null
ninja -C build/bench -j "$jobs" wqxefs_bench

results=build/bench/results.json
start=$(date +%s)
build/bench/bench/wqxefs_bench \
  --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results" --benchmark_out_format=json

elapsed=$(( $(date +%s) - start ))

mkdir -p docs
command="bash scripts/bench.sh${1:+ $1}"
extra=()
[ -f bench/findings.md ] && extra+=(--notes bench/findings.md)
[ -f docs/performance-before.json ] && extra+=(--before docs/performance-before.json)
python3 bench/report.py "$results" --command "$command" --elapsed "$elapsed" "${extra[@]}" > docs/performance.md
echo "ran every workload in $elapsed s; wrote $results and docs/performance.md"

if [ -c /dev/fuse ]; then
  ninja -C build/bench -j "$jobs" wqxefs_cli wqxefs-phone
  python3 bench/mount_bench.py build/bench/cli/wqxefs build/bench/phone/wqxefs-phone docs/mount-performance.md
  echo "wrote docs/mount-performance.md"
else
  echo "the mount's figures: skipped, this machine has no /dev/fuse"
fi
