#!/usr/bin/env bash
# The Python package's leg: builds the library and the phone emulator in
# build/native (as the native suite configures it), installs the package
# from python/ into a new virtual environment and runs its pytest suite
# against wqxefs-phone. Offline: the venv sees Debian's setuptools and wheel
# (--system-site-packages) and pip builds without an isolated environment.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh cmake ninja-build g++ python3-venv python3-pytest python3-setuptools python3-wheel

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

echo "=== Python package: build the library and the emulator"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWQXEFS_SANITIZE="" >/dev/null
ninja -C build/native -j "$jobs" wqxefs wqxefs-phone

echo "=== Python package: install into a new venv"
venv=build/python-venv
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation ./python

echo "=== Python package: pytest"
export WQXEFS_LIBRARY=$top/build/native/libwqxefs.so
export WQXEFS_PHONE=$top/build/native/phone/wqxefs-phone
# From the tests' folder, so that the installed package is the one imported.
cd python/tests
PYTHONDONTWRITEBYTECODE=1 "$top/$venv/bin/python" -m pytest -p no:cacheprovider -q .
