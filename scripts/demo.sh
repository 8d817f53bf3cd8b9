#!/usr/bin/env bash
# The main job: builds the command-line host and the phone emulator, serves a
# copy of examples/phone as an emulated phone, and runs a short session with
# wqxefs: devices, info, ls, a folder tree put and got back and compared, a
# file to standard output, mv into a folder, df, battery, rm -r. Paths on the
# phone start from its top folder "/". Stops the phone at the end; exits 0
# when every step succeeded.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/demo

bash "$top/scripts/install-deps.sh" cmake ninja-build g++ libcli11-dev pkg-config fuse3 libfuse3-dev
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

source "$top/scripts/scratch-with-phone.sh"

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
export WQXEFS_DEVICE=$name
echo "WQXEFS_DEVICE=$WQXEFS_DEVICE names the phone for the commands below (like -d $name)"

# Shows the command as a shell would take it (quoting names with spaces),
# then runs it.
step() {
  echo
  echo "\$$(printf ' %q' "$@")"
  "$@"
}
wqxefs() { "$wqxefs" "$@"; }

cd "$work"
mkdir -p album/2026
for n in 1 2 3; do head -c $((n * 300000)) /dev/urandom >"album/2026/photo $n.jpg"; done
echo "a trip" >album/readme.txt

step wqxefs devices
step wqxefs info
step wqxefs ls /
step wqxefs ls -l /notes
step wqxefs put -r album /
step wqxefs ls -lH /album/2026
step wqxefs get -r /album album-back
step diff -r album album-back
echo "album and album-back are identical"
step wqxefs get /hello.txt -
step wqxefs mv "/album/2026/photo 1.jpg" /notes
step wqxefs ls /notes
step wqxefs df /
step wqxefs battery
step wqxefs rm -r /album
step wqxefs ls -l /
echo
echo "session complete"
