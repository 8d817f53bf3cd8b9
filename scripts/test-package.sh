#!/usr/bin/env bash
# The package as a host developer meets it: installs a build into a
# temporary prefix, checks what landed there (versioned soname, header, CMake
# package, pkg-config file, programs, documents), builds the examples out of
# tree once through find_package and once through pkg-config, and runs both
# against the installed emulator, without LD_LIBRARY_PATH.
#
#   test-package.sh [BUILD]     default BUILD: build/native (configured if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/native}
cd "$top"

bash scripts/install-deps.sh cmake ninja-build g++ pkg-config libcli11-dev

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
ninja -C "$build" wqxefs wqxefs_cli wqxefs-phone >/dev/null

source "$top/scripts/scratch-with-phone.sh"
fail() { echo "test-package: $*" >&2; exit 1; }

prefix=$work/prefix
echo "=== package: install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
version=$(sed -n 's/^project(wqxefs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
for file in "lib/libwqxefs.so.$version" "lib/libwqxefs.so.$major" lib/libwqxefs.so include/wqxefs.h \
  lib/cmake/wqxefs/wqxefsConfig.cmake lib/cmake/wqxefs/wqxefsConfigVersion.cmake \
  lib/cmake/wqxefs/wqxefsTargets.cmake lib/pkgconfig/wqxefs.pc bin/wqxefs bin/wqxefs-phone \
  share/doc/wqxefs/README.md share/doc/wqxefs/wqxefs-phone.md share/doc/wqxefs/examples/list_folder.c; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
soname=$(readelf -d "$prefix/lib/libwqxefs.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libwqxefs.so.$major" ] || fail "soname is '$soname', not libwqxefs.so.$major"
cmp -s include/wqxefs.h "$prefix/include/wqxefs.h" || fail "the installed header differs"
# The shared library exports the functions of api/wqxefs.def (the 33 and the
# Extensions), as the DLL does, and no other function.
listed=$(sed -n 's/^  \([A-Za-z_]*\)@[0-9]*$/\1/p' api/wqxefs.def | sort)
exported=$(nm -D --defined-only "$prefix/lib/libwqxefs.so.$version" | awk '$2 == "T" { print $3 }' | sort)
[ "$listed" = "$exported" ] || fail "the shared library's functions differ from api/wqxefs.def: $(diff <(echo "$listed") <(echo "$exported") | tr '\n' ' ')"
echo "installed: libwqxefs.so.$version (soname $soname, the functions of api/wqxefs.def), header, CMake package, wqxefs.pc, programs, documents"

# The README shows the listing example as it stands.
sed -n '/^## Using the library/,/^## /p' README.md | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' >"$work/readme.c"
cmp -s "$work/readme.c" examples/list_folder.c || fail "README's library example differs from examples/list_folder.c"

echo "=== package: the examples through find_package"
unset LD_LIBRARY_PATH
cmake -S examples -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
ninja -C "$work/with-cmake" >/dev/null
# A package of another major version is not taken.
mkdir "$work/major2"
cat >"$work/major2/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(major2 LANGUAGES NONE)
find_package(wqxefs 2.0 CONFIG REQUIRED)
CMAKE
if cmake -S "$work/major2" -B "$work/major2/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(wqxefs 2.0) accepted version $version"
fi

echo "=== package: the examples through pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion wqxefs)" = "$version" ] || fail "pkg-config reports another version"
mkdir "$work/with-pkg-config"
for example in list_folder get_file put_file; do
  # The rpath is the host's choice; README says so.
  cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags wqxefs) "examples/$example.c" -o "$work/with-pkg-config/$example" \
    $(pkg-config --libs wqxefs) -Wl,-rpath,"$(pkg-config --variable=libdir wqxefs)"
done

echo "=== package: run against the installed emulator"
cp -R examples/phone "$work/phone"
devices=$work/devices
name=pkg-$$
"$prefix/bin/wqxefs-phone" --root "$work/phone" --name "$name" --device-folder "$devices" >"$work/phone.log" 2>&1 &
phone_pid=$!
for _ in $(seq 100); do
  grep -q "serving" "$work/phone.log" && break
  kill -0 "$phone_pid" 2>/dev/null || { cat "$work/phone.log" >&2; fail "wqxefs-phone did not start"; }
  sleep 0.1
done
grep -q "serving" "$work/phone.log" || fail "wqxefs-phone did not publish $name"
device=$devices/$name

head -c 300000 /dev/urandom >"$work/data.bin"
for consumer in with-cmake with-pkg-config; do
  bin=$work/$consumer
  "$bin/list_folder" "$device" >"$work/list.txt" || fail "$consumer: list_folder failed"
  grep -Eq '^ +75  hello\.txt$' "$work/list.txt" || { cat "$work/list.txt" >&2; fail "$consumer: hello.txt not listed"; }
  grep -Eq '  \.\.?$' "$work/list.txt" && fail "$consumer: \".\" or \"..\" listed"
  "$bin/put_file" "$device" "$work/data.bin" "$consumer.bin" 2>"$work/put.txt" || { cat "$work/put.txt" >&2; fail "$consumer: put_file failed"; }
  grep -q "done" "$work/put.txt" || fail "$consumer: put_file reported no progress"
  cmp -s "$work/data.bin" "$work/phone/$consumer.bin" || fail "$consumer: the phone holds other bytes"
  "$bin/get_file" "$device" "$consumer.bin" "$work/back.bin" 2>"$work/get.txt" || { cat "$work/get.txt" >&2; fail "$consumer: get_file failed"; }
  grep -q "300000 of 300000 bytes, done" "$work/get.txt" || fail "$consumer: get_file reported no progress"
  cmp -s "$work/data.bin" "$work/back.bin" || fail "$consumer: get_file brought other bytes"
  if "$bin/get_file" "$device" no-such-file "$work/none.bin" 2>/dev/null || [ -e "$work/none.bin" ]; then
    fail "$consumer: get_file of a missing file succeeded or left a file"
  fi
  echo "$consumer: list, put, get and a failed get: ok"
done
"$prefix/bin/wqxefs" -d "$device" ls / | grep -q 'hello\.txt' || fail "the installed wqxefs cannot list the phone"
echo "installed wqxefs: ok"
echo "package test passed"
