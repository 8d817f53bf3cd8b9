#!/usr/bin/env bash
# The mount driven with ordinary tools against the emulator, through real
# FUSE mounts: tests/mount/mount_test.sh WQXEFS WQXEFS_PHONE
#
# Needs /dev/fuse and fusermount3 (and root for the lazy unmount that the
# loss of the phone makes). Every wait is bounded; a failing check names
# itself and ends the script with 1.
set -euo pipefail
cli=$(realpath "$1")
phone=$(realpath "$2")

work=$(mktemp -d /tmp/wqxefs-mount-test.XXXXXX)
devices=$work/devices
pids=()

cleanup() {
  for folder in "$work"/mnt*; do
    mountpoint -q "$folder" 2>/dev/null && fusermount3 -u -z "$folder" 2>/dev/null
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do { wait "$pid"; } 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "--- $*"; }
# Every tool run through the mount has a bound.
run() { timeout 120 "$@"; }

# until_true SECONDS COMMAND...: waits (bounded) until the command succeeds.
until_true() {
  local limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
socket_there() { [ -S "$devices/$1\\11" ]; }
not_mounted() { ! mountpoint -q "$1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# start_phone NAME [OPTIONS...]: serves $work/served-NAME; its pid in phone_pid.
start_phone() {
  local name=$1
  shift
  mkdir -p "$work/served-$name"
  "$phone" --root "$work/served-$name" --name "$name" --device-folder "$devices" "$@" \
    >"$work/phone-$name.log" 2>&1 &
  phone_pid=$!
  pids+=("$phone_pid")
  until_true 10 socket_there "$name" || fail "phone $name did not start"
}

# start_mount NAME: mounts phone NAME on $work/mnt-NAME in the foreground
# (in the background of this script); its pid in mount_pid.
start_mount() {
  local name=$1 folder=$work/mnt-$1
  mkdir -p "$folder"
  "$cli" -d "$devices/$name" mount "$folder" >"$work/mount-$name.out" 2>"$work/mount-$name.err" &
  mount_pid=$!
  pids+=("$mount_pid")
  until_true 10 grep -qs "mounted on $folder" "$work/mount-$name.out" || fail "mount of $name not ready"
  mountpoint -q "$folder" || fail "$folder is not a mount point after the ready line"
}

mkdir -p "$work/local"
local=$work/local

start_phone main --free-size 2000000000
phone_main=$phone_pid
start_mount main
mount_main=$mount_pid
mnt=$work/mnt-main
served=$work/served-main

step "ls -l of a folder of 3,000 files"
mkdir "$served/many"
for i in $(seq 3000); do printf '%*s' $((i % 97)) '' >"$served/many/file-$i.txt"; done
run ls -l "$mnt/many" >"$work/ls.txt"
[ "$(grep -c '^-' "$work/ls.txt")" -eq 3000 ] || fail "ls -l listed $(grep -c '^-' "$work/ls.txt") files"
(cd "$served/many" && stat -c '%n %s' -- *) >"$work/served-sizes.txt"
(cd "$mnt/many" && run stat -c '%n %s' -- *) >"$work/mount-sizes.txt"
diff "$work/served-sizes.txt" "$work/mount-sizes.txt" >/dev/null || fail "names or sizes differ in the listing"
[ "$(run ls -a "$mnt/many" | head -2 | tr '\n' ' ')" = ". .. " ] || fail "ls -a shows no . and .."

step "cp of a 256 MiB file in and out, compared by hash"
head -c $((256 << 20)) /dev/urandom >"$local/big.bin"
want=$(sha256sum <"$local/big.bin")
run cp "$local/big.bin" "$mnt/big.bin"
[ "$(sha256sum <"$served/big.bin")" = "$want" ] || fail "the phone's copy differs"
run cp "$mnt/big.bin" "$local/back.bin"
[ "$(sha256sum <"$local/back.bin")" = "$want" ] || fail "the copy out differs"
rm "$local/back.bin"

step "cp -r and rsync -a of 300 files in three levels, Korean and emoji names"
for a in 1 2 3 4 5; do
  for b in 1 2 3 4 5 6; do
    folder="$local/tree/폴더 $a 🎵/하위 $b 😀"
    mkdir -p "$folder"
    for c in $(seq 10); do head -c $(((a * 7919 + b * 104729 + c * 1299709) % 20000)) /dev/urandom >"$folder/파일 $c 📷.txt"; done
  done
done
[ "$(find "$local/tree" -type f | wc -l)" -eq 300 ] || fail "the tree holds no 300 files"
run cp -r "$local/tree" "$mnt/tree"
run diff -r "$local/tree" "$mnt/tree" >/dev/null || fail "diff -r after cp -r"
diff -r "$local/tree" "$served/tree" >/dev/null || fail "the phone's tree after cp -r"
run rsync -a "$local/tree/" "$mnt/tree2/"
run diff -r "$local/tree" "$mnt/tree2" >/dev/null || fail "diff -r after rsync -a"
run rsync -a "$mnt/tree2/" "$local/tree3/"
diff -r "$local/tree" "$local/tree3" >/dev/null || fail "diff -r after rsync -a out of the mount"
[ -z "$(find "$served/tree2" -name '.*')" ] || fail "rsync left hidden files behind"

step "an editor's save: a new file renamed over the old one; append, truncate"
printf 'first\n' >"$mnt/doc.txt"
printf 'second\n' >"$mnt/.doc.txt.swp"
run mv "$mnt/.doc.txt.swp" "$mnt/doc.txt"
[ "$(cat "$mnt/doc.txt")" = second ] || fail "the saved file reads '$(cat "$mnt/doc.txt")'"
[ "$(cat "$served/doc.txt")" = second ] || fail "the phone holds '$(cat "$served/doc.txt")'"
[ ! -e "$served/.doc.txt.swp" ] || fail "the temporary file is still there"
printf 'more\n' >>"$mnt/doc.txt"
[ "$(cat "$served/doc.txt")" = "$(printf 'second\nmore')" ] || fail "append"
run truncate -s 3 "$mnt/doc.txt"
[ "$(cat "$served/doc.txt")" = sec ] || fail "truncate"

step "mkdir -p, mv, rmdir of a full folder, rm -r"
run mkdir -p "$mnt/a/b/c"
echo x >"$mnt/a/b/c/f.txt"
run mv "$mnt/a/b" "$mnt/moved"
[ -f "$served/moved/c/f.txt" ] && [ ! -e "$served/a/b" ] || fail "mv of a folder"
[ "$(cat "$mnt/moved/c/f.txt")" = x ] || fail "a file in a moved folder"
run rmdir "$mnt/moved" 2>"$work/rmdir.err" && fail "rmdir of a full folder succeeded"
grep -q "not empty" "$work/rmdir.err" || fail "rmdir: $(cat "$work/rmdir.err")"
run rm -r "$mnt/a" "$mnt/moved"
[ ! -e "$served/a" ] && [ ! -e "$served/moved" ] || fail "rm -r"

step "df: the phone's free size"
avail=$(run df -B1 --output=avail "$mnt" | tail -1 | tr -d ' ')
[ "$avail" -eq $((2000000000 / 4096 * 4096)) ] || fail "df shows $avail bytes available"

step "names longer than the phone takes: ENAMETOOLONG"
mkdir "$mnt/d"
fits=$(printf 'n%.0s' $(seq 125))  # "/d/" and 125 bytes: 128
run touch "$mnt/d/$fits" || fail "a path of 128 bytes was refused"
[ -e "$served/d/$fits" ] || fail "the path of 128 bytes is not on the phone"
run touch "$mnt/d/${fits}x" 2>"$work/long.err" && fail "a path of 129 bytes was taken"
grep -q "File name too long" "$work/long.err" || fail "long name: $(cat "$work/long.err")"
run mkdir "$mnt/d/${fits}xy" 2>"$work/long.err" && fail "a folder of 130 bytes was made"
grep -q "File name too long" "$work/long.err" || fail "long folder: $(cat "$work/long.err")"

step "a full phone: ENOSPC on close, nothing left behind (--daemon, fusermount3 -u)"
start_phone full --free-size 1000
mkdir -p "$work/mnt-full"
run "$cli" -d "$devices/full" mount --daemon "$work/mnt-full" >"$work/daemon.out" 2>&1 || fail "mount --daemon: $(cat "$work/daemon.out")"
[ "$(wc -l <"$work/daemon.out")" -eq 1 ] && grep -q "mounted on" "$work/daemon.out" || fail "mount --daemon said: $(cat "$work/daemon.out")"
head -c 5000 /dev/urandom >"$local/five.bin"
run cp "$local/five.bin" "$work/mnt-full/five.bin" 2>"$work/full.err" && fail "cp to a full phone succeeded"
grep -q "No space left on device" "$work/full.err" || fail "full phone: $(cat "$work/full.err")"
[ -z "$(ls -A "$work/mnt-full")" ] || fail "the mount shows $(ls -A "$work/mnt-full")"
[ -z "$(ls -A "$work/served-full")" ] || fail "the phone holds $(ls -A "$work/served-full")"
echo small >"$work/mnt-full/small.txt" || fail "a file that fits was refused"
fusermount3 -u "$work/mnt-full"
until_true 10 not_mounted "$work/mnt-full" || fail "fusermount3 -u left the daemon's mount"

step "a read while the fill runs gets the right bytes; an unmount during a fill ends at once"
# Blocks of 64 bytes keep the phone's read of 16 MiB going for seconds.
start_phone slowread --tx 64
head -c $((16 << 20)) /dev/urandom >"$work/served-slowread/slow.bin"
mkdir -p "$work/cache-slowread" "$work/mnt-slowread"
"$cli" -d "$devices/slowread" mount --cache-dir "$work/cache-slowread" "$work/mnt-slowread" \
  >"$work/mount-slowread.out" 2>"$work/mount-slowread.err" &
mount_pid=$!
pids+=("$mount_pid")
until_true 10 grep -qs "mounted on" "$work/mount-slowread.out" || fail "mount of slowread not ready"
run head -c 300000 "$work/mnt-slowread/slow.bin" >"$local/head.bin"
cmp -s "$local/head.bin" <(head -c 300000 "$work/served-slowread/slow.bin") || fail "the first bytes differ"
cached=$(find "$work/cache-slowread" -type f -printf '%s\n')
[ -n "$cached" ] && [ "$cached" -lt $((16 << 20)) ] || fail "the read did not overlap the fill (cache: '$cached')"
fusermount3 -u "$work/mnt-slowread"
until_true 10 ended "$mount_pid" || fail "the mount waits for the fill after fusermount3 -u"
wait "$mount_pid" || fail "the mount ended with $? after fusermount3 -u"
[ -z "$(ls -A "$work/cache-slowread")" ] || fail "the cache is still there: $(ls -A "$work/cache-slowread")"

step "the phone lost during a fill: the waiting read fails with EIO, the mount ends"
start_phone lostread --tx 64 --unplug-after-bytes 300000
cp "$work/served-slowread/slow.bin" "$work/served-lostread/slow.bin"
start_mount lostread
run cat "$work/mnt-lostread/slow.bin" >"$local/lost.bin" 2>"$work/cat-lost.err" && fail "the read succeeded without the phone"
grep -q "Input/output error" "$work/cat-lost.err" || fail "the read said: $(cat "$work/cat-lost.err")"
until_true 15 ended "$mount_pid" || fail "the mount did not end after the phone's loss"
wait "$mount_pid" && fail "the mount exited 0 after the phone's loss"
grep -q "the phone was lost" "$work/mount-lostread.err" || fail "the mount said: $(cat "$work/mount-lostread.err")"

step "Ctrl-C during a copy into the mount: the write is cut short, the mount ends 0"
# Chunks of 64 bytes keep the phone's write going for seconds.
start_phone stop --rx 64
start_mount stop
head -c $((16 << 20)) /dev/urandom >"$local/sixteen.bin"
cp "$local/sixteen.bin" "$work/mnt-stop/copy.bin" 2>"$work/cp-stop.err" &
cp_pid=$!
pids+=("$cp_pid")
partial_there() { ls -A "$work/served-stop" | grep -q partial; }
until_true 20 partial_there || fail "the write to the phone did not start"
kill -INT "$mount_pid"
until_true 5 ended "$mount_pid" || fail "the mount did not end within 5 s of Ctrl-C"
wait "$mount_pid" || fail "the mount ended with $? on Ctrl-C"
not_mounted "$work/mnt-stop" || fail "still mounted after Ctrl-C"
until_true 10 ended "$cp_pid" || fail "the copy hangs after Ctrl-C"
wait "$cp_pid" && fail "the copy cut short succeeded"
[ ! -e "$work/served-stop/copy.bin" ] || fail "the phone kept the copy cut short"

step "kill -9 of the phone during a copy: EIO, and the mount ends with one line"
mkfifo "$work/fifo"
dd if="$work/fifo" of="$mnt/copy.bin" bs=64k 2>"$work/dd.err" &
dd_pid=$!
pids+=("$dd_pid")
exec 3>"$work/fifo"
head -c $((4 << 20)) /dev/urandom >&3
{ kill -9 "$phone_main" && wait "$phone_main"; } 2>/dev/null || true
until_true 10 not_mounted "$mnt" || fail "the mount stayed in the tree after the phone's loss"
exec 3>&-
until_true 15 ended "$dd_pid" || fail "the copy hangs after the phone's loss"
wait "$dd_pid" && fail "the copy succeeded without the phone"
grep -q "Input/output error" "$work/dd.err" || fail "the copy said: $(cat "$work/dd.err")"
until_true 15 ended "$mount_main" || fail "the mount process did not end"
wait "$mount_main" && fail "the mount exited 0 after the phone's loss"
[ "$(wc -l <"$work/mount-main.err")" -eq 1 ] || fail "the mount said: $(cat "$work/mount-main.err")"
grep -q "the phone was lost" "$work/mount-main.err" || fail "the mount said: $(cat "$work/mount-main.err")"

echo "mount tests passed"
