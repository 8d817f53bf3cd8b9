#!/usr/bin/env bash
# The mount's leg: builds wqxefs (with its mount subcommand) and the phone
# emulator in build/native, as the native suite configures it, and drives
# real FUSE mounts of emulated phones with ordinary tools
# (tests/mount/mount_test.sh). Where the machine has no /dev/fuse it says so
# in one line and does nothing else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh cmake ninja-build g++ libcli11-dev pkg-config fuse3 libfuse3-dev rsync

if [ ! -c /dev/fuse ]; then
  echo "=== mount: skipped, this machine has no /dev/fuse"
  exit 0
fi

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

echo "=== mount: build wqxefs and the emulator"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWQXEFS_SANITIZE="" >/dev/null
ninja -C build/native -j "$jobs" wqxefs_cli wqxefs-phone
build/native/cli/wqxefs mount --help >/dev/null || { echo "wqxefs was built without its mount subcommand" >&2; exit 1; }

echo "=== mount: ordinary tools through real mounts of emulated phones"
bash tests/mount/mount_test.sh build/native/cli/wqxefs build/native/phone/wqxefs-phone
