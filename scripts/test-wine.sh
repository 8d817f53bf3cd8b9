#!/usr/bin/env bash
# The Windows leg of the test command: cross-builds the library, its tests
# and the emulator for 32-bit Windows with MinGW and runs them under Wine
# through CTest. Unit tests link the internal library with its Win32
# backends; integration tests link wqxefs.dll through its import library and
# talk to the emulator over Windows named pipes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh cmake ninja-build googletest libcli11-dev g++-mingw-w64-i686 binutils-mingw-w64-i686
prefix=$(bash scripts/wine-setup.sh | tail -n 1)

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

cmake -S . -B build/wine -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DWQXEFS_WINE_PREFIX="$prefix" >/dev/null
ninja -C build/wine -j "$jobs"
bash scripts/check-dll.sh build/wine/wqxefs.dll
ctest --test-dir build/wine -j "$jobs" --output-on-failure
