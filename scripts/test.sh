#!/usr/bin/env bash
# Builds and runs every test: the suite natively, under AddressSanitizer and
# UndefinedBehaviorSanitizer, under ThreadSanitizer, built with clang (whose
# -Wthread-safety checks the library's locks); the installed package and
# its examples (scripts/test-package.sh); the mount through real FUSE mounts
# (scripts/test-mount.sh); the Python package's tests
# (scripts/test-python.sh); the cross-built DLL and its checks; the Windows leg
# under Wine (scripts/test-wine.sh) and the Windows bundle
# (scripts/test-bundle.sh); the fuzz run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# File names go through the locale (Wine maps them through its character set):
# the tests run in a UTF-8 locale whatever the caller has, also without LANG.
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh cmake ninja-build g++ libgtest-dev libgmock-dev libcli11-dev \
  libcpp-httplib-dev \
  g++-mingw-w64-i686 binutils-mingw-w64-i686 clang libclang-rt-14-dev python3-venv python3-pytest \
  python3-setuptools python3-wheel pkg-config fuse3 libfuse3-dev rsync

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

# suite NAME SANITIZERS: configure, build and run the whole suite in build/NAME.
suite() {
  local name=$1 sanitize=$2
  echo "=== suite: $name ${sanitize:+($sanitize)}"
  cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWQXEFS_SANITIZE="$sanitize" >/dev/null
  ninja -C "build/$name" -j "$jobs"
  ctest --test-dir "build/$name" -j "$jobs" --output-on-failure
}

suite native ""
echo "=== package: install, out-of-tree consumers, examples against the emulator"
bash scripts/test-package.sh build/native
bash scripts/test-mount.sh
suite asan "address,undefined"
suite tsan "thread"
# clang checks at compile time what each lock of the library guards, who
# must hold it and the order they are taken in (the library's CMakeLists adds
# -Wthread-safety -Wthread-safety-beta under clang, -Werror makes each an
# error); the suite then runs too.
CC=clang CXX=clang++ suite clang-tsa ""

bash scripts/test-python.sh

echo "=== ui: the page in chromium, the server's refusals"
bash scripts/test-ui.sh build/native

echo "=== cross-build: wqxefs.dll"
cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DWQXEFS_TESTS=OFF >/dev/null
ninja -C build/mingw -j "$jobs" wqxefs
bash scripts/check-dll.sh build/mingw/wqxefs.dll

echo "=== Windows leg: the suite under Wine"
bash scripts/test-wine.sh

echo "=== Windows bundle: cpack -G ZIP, its contents, its programs under Wine"
bash scripts/test-bundle.sh build/mingw

if [ -x fuzz/run.sh ]; then
  echo "=== fuzz"
  bash fuzz/run.sh
fi
echo "all tests passed"
