#!/usr/bin/env bash
# The Windows bundle: packs the MinGW build with `cpack -G ZIP` into
# wqxefs-VERSION-win32.zip, checks what it holds, unpacks it and runs its
# programs under Wine: wqxefs-phone.exe serves a folder over named pipes,
# wqxefs.exe lists, puts and gets through it, and an example built against
# the bundle's header and import library lists the phone too.
#
#   test-bundle.sh [BUILD]     default BUILD: build/mingw (configured if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/mingw}
cd "$top"

bash scripts/install-deps.sh cmake ninja-build libcli11-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 unzip
wineprefix=$(bash scripts/wine-setup.sh | tail -n 1)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DWQXEFS_TESTS=OFF >/dev/null
fi
ninja -C "$build" wqxefs wqxefs_cli wqxefs-phone >/dev/null

source "$top/scripts/scratch-with-phone.sh"
fail() { echo "test-bundle: $*" >&2; exit 1; }

version=$(sed -n 's/^project(wqxefs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bundle=wqxefs-$version-win32
echo "=== bundle: cpack -G ZIP"
(cd "$build" && cpack -G ZIP -B "$work/cpack" >/dev/null)
zip=$work/cpack/$bundle.zip
[ -f "$zip" ] || fail "cpack made no $bundle.zip"
listing=$(unzip -Z1 "$zip")
for file in README.md bin/wqxefs.dll bin/wqxefs.exe bin/wqxefs-phone.exe include/wqxefs.h \
  lib/libwqxefs.dll.a lib/wqxefs.def lib/cmake/wqxefs/wqxefsConfig.cmake lib/pkgconfig/wqxefs.pc; do
  grep -qx "$bundle/$file" <<<"$listing" || fail "$bundle.zip lacks $file"
done
unzip -q "$zip" -d "$work"
dir=$work/$bundle
bash scripts/check-dll.sh "$dir/bin/wqxefs.dll" >/dev/null || fail "the bundle's wqxefs.dll fails its checks"
cmp -s include/wqxefs.h "$dir/include/wqxefs.h" || fail "the bundle's header differs"
cmp -s api/wqxefs.def "$dir/lib/wqxefs.def" || fail "the bundle's .def differs"
for exe in wqxefs.exe wqxefs-phone.exe; do
  other=$(i686-w64-mingw32-objdump -p "$dir/bin/$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -v -i -E '^(KERNEL32|USER32|SETUPAPI|ADVAPI32|SHELL32|WS2_32|msvcrt|api-ms-win-[a-z0-9-]+|wqxefs)\.dll$' || true)
  [ -z "$other" ] || fail "$exe imports $other"
done
echo "$bundle.zip: $(grep -vc '/$' <<<"$listing") files, the DLL, its import library and .def, the header, both programs, README"

echo "=== bundle: an example built against the bundle"
i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Werror -I"$dir/include" examples/list_folder.c \
  -L"$dir/lib" -lwqxefs -o "$work/list_folder.exe"

echo "=== bundle: its programs under Wine"
export WINEPREFIX=$wineprefix WINEARCH=win32 WINEDEBUG=-all
export LC_ALL=C.UTF-8 # Wine maps file names through the locale's character set
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The example finds wqxefs.dll through Wine's PATH; the programs beside it.
export WINEPATH
WINEPATH=$(winpath "$dir/bin")

cp -R examples/phone "$work/phone"
name=bundle-$$-$RANDOM
wine "$dir/bin/wqxefs-phone.exe" --root "$(winpath "$work/phone")" --name "$name" >"$work/phone.log" 2>&1 &
phone_pid=$!
for _ in $(seq 300); do
  grep -qs "serving" "$work/phone.log" && break
  kill -0 "$phone_pid" 2>/dev/null || { cat "$work/phone.log" >&2; fail "wqxefs-phone.exe did not start"; }
  sleep 0.1
done
grep -q "serving" "$work/phone.log" || fail "wqxefs-phone.exe did not publish $name"
device="\\\\.\\pipe\\wqxefs\\$name"

wqxefs() { wine "$dir/bin/wqxefs.exe" -d "$device" "$@"; }
wqxefs ls -l / | tr -d '\r' >"$work/ls.txt" || fail "wqxefs.exe ls failed"
grep -Eq '^- +75  hello\.txt$' "$work/ls.txt" || { cat "$work/ls.txt" >&2; fail "wqxefs.exe did not list hello.txt"; }
head -c 200000 /dev/urandom >"$work/data.bin"
(cd "$work" && wqxefs put data.bin data.bin) || fail "wqxefs.exe put failed"
cmp -s "$work/data.bin" "$work/phone/data.bin" || fail "the phone holds other bytes than wqxefs.exe put"
(cd "$work" && wqxefs get data.bin back.bin) || fail "wqxefs.exe get failed"
cmp -s "$work/data.bin" "$work/back.bin" || fail "wqxefs.exe get brought other bytes"
echo "wqxefs.exe: ls, put, get: ok"
wine "$work/list_folder.exe" "$device" | tr -d '\r' >"$work/list.txt" || fail "list_folder.exe failed"
grep -Eq '^ +75  hello\.txt$' "$work/list.txt" || { cat "$work/list.txt" >&2; fail "list_folder.exe did not list hello.txt"; }
echo "list_folder.exe: ok"

# wqxefs.exe ui: the page's server under Wine answers from Linux, with the
# token and only with it (a listing, a download, an upload), and stops when
# the page asks.
wine "$dir/bin/wqxefs.exe" -d "$device" ui --no-browser >"$work/ui.out" 2>"$work/ui.err" &
ui_pid=$!
for _ in $(seq 300); do
  grep -qs '^http://127.0.0.1:' "$work/ui.out" && break
  kill -0 "$ui_pid" 2>/dev/null || { cat "$work/ui.err" >&2; fail "wqxefs.exe ui did not start"; }
  sleep 0.1
done
address=$(tr -d '\r' <"$work/ui.out" | grep -m1 '^http://127.0.0.1:') || fail "wqxefs.exe ui printed no address"
python3 - "$address" "$work" <<'ASK' || { kill "$ui_pid" 2>/dev/null; fail "wqxefs.exe ui did not answer as it should"; }
import json, sys, urllib.error, urllib.request
from urllib.parse import urlsplit, parse_qs
address, work = sys.argv[1], sys.argv[2]
parts = urlsplit(address)
base, token = f"{parts.scheme}://{parts.netloc}", parse_qs(parts.query)["token"][0]
def ask(path, method="GET", token=token, body=b""):
    headers = {"X-Wqxefs-Token": token, "Origin": base} if token else {}
    request = urllib.request.Request(base + path, method=method, headers=headers, data=body if method == "POST" else None)
    try:
        with urllib.request.urlopen(request, timeout=20) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as refused:
        return refused.code, refused.read()
status, body = ask("/api/list?path=/")
assert status == 200 and "hello.txt" in [e["name"] for e in json.loads(body)["entries"]], (status, body)
status, body = ask("/api/download?path=/data.bin")
assert status == 200 and body == open(work + "/data.bin", "rb").read(), status
upload = open(work + "/data.bin", "rb").read()[:150000]
assert ask("/api/upload?path=/up.bin&id=w1", method="POST", body=upload)[0] == 200
assert open(work + "/phone/up.bin", "rb").read() == upload
assert ask("/api/list?path=/", token=None)[0] == 403
assert ask("/api/list?path=/", token="0" * 64)[0] == 403
assert ask("/api/quit", method="POST")[0] == 200
ASK
for _ in $(seq 200); do kill -0 "$ui_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$ui_pid" 2>/dev/null; then kill "$ui_pid"; fail "wqxefs.exe ui did not stop when asked"; fi
wait "$ui_pid" || fail "wqxefs.exe ui ended with a failure"
echo "wqxefs.exe ui: the page's server answers under Wine: ok"
echo "bundle test passed"
