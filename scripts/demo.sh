#!/usr/bin/env bash
# The main job: builds the command-line host and the phone emulator, serves a
# copy of examples/phone as an emulated phone, and runs a short session with
# wqxefs: devices, info, ls, put a file, get it back, compare, df, battery,
# rm. The phone names its top folder ".", and paths below it without a
# leading separator ("notes/todo.txt"). Stops the phone at the end; exits 0 when every step succeeded.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/demo

bash "$top/scripts/install-deps.sh" cmake ninja-build g++ libcli11-dev
echo "building wqxefs and wqxefs-phone in build/demo ..."
log=$(mktemp)
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWQXEFS_TESTS=OFF &&
  ninja -C "$build" wqxefs_cli wqxefs-phone; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "the build failed" >&2
  exit 1
fi
rm -f "$log"
wqxefs=$build/cli/wqxefs
phone=$build/phone/wqxefs-phone

work=$(mktemp -d)
phone_pid=
cleanup() {
  if [ -n "$phone_pid" ]; then
    kill -TERM "$phone_pid" 2>/dev/null || true
    wait "$phone_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The phone serves a copy, so the session never changes the repository.
cp -R "$top/examples/phone" "$work/phone"
name=demo-$$
devices=/tmp/wqxefs-devices
"$phone" --root "$work/phone" --name "$name" &
phone_pid=$!
for _ in $(seq 100); do
  [ -S "$devices/$name\\10" ] && [ -S "$devices/$name\\11" ] && break
  kill -0 "$phone_pid" 2>/dev/null || { echo "wqxefs-phone did not start" >&2; exit 1; }
  sleep 0.1
done
[ -S "$devices/$name\\11" ] || { echo "wqxefs-phone did not publish $name" >&2; exit 1; }
# Every command below talks to this phone, also when others are attached.
export WQXEFS_DEVICE=$devices/$name
echo "WQXEFS_DEVICE=$WQXEFS_DEVICE names the phone for the commands below (like -d)"

step() {
  echo
  echo "\$ $*"
  "$@"
}
wqxefs() { "$wqxefs" "$@"; }

cd "$work"
head -c 1048576 /dev/urandom >photo.jpg

step wqxefs devices
step wqxefs info
step wqxefs ls .
step wqxefs ls notes
step wqxefs put photo.jpg photo.jpg
step wqxefs ls .
step wqxefs get photo.jpg photo-back.jpg
step cmp photo.jpg photo-back.jpg
echo "photo.jpg and photo-back.jpg are identical"
step wqxefs df .
step wqxefs battery
step wqxefs rm photo.jpg
step wqxefs ls .
echo
echo "session complete"
