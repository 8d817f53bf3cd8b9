#!/usr/bin/env bash
# The browser leg: wqxefs ui against the emulator, its page in Debian's
# chromium driven headless by playwright-core (installed with `npm ci` from
# tests/ui's lock file; no browser download), and its refusals asked with a
# plain HTTP client. Screenshots of the page's main states go to
# BUILD/ui-artefacts.
#
#   test-ui.sh [BUILD]     default BUILD: build/native (configured if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$top" && mkdir -p "${1:-build/native}" && cd "${1:-build/native}" && pwd)
cd "$top"

bash scripts/install-deps.sh cmake ninja-build g++ libcli11-dev libcpp-httplib-dev chromium
# Node.js and npm from Debian unless the machine has them already.
command -v node >/dev/null || bash scripts/install-deps.sh nodejs
command -v npm >/dev/null || bash scripts/install-deps.sh npm

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
ninja -C "$build" wqxefs_cli wqxefs-phone >/dev/null

(cd tests/ui && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
rm -rf "$build/ui-artefacts"
# Every wait inside is bounded; the whole leg is bounded too.
WQXEFS_BUILD=$build WQXEFS_UI_ARTEFACTS=$build/ui-artefacts \
  timeout 600 node --test --test-concurrency=1 tests/ui/security.test.mjs tests/ui/transfers.test.mjs tests/ui/page.test.mjs
echo "ui tests passed; screenshots in $build/ui-artefacts"
