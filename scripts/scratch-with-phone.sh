# Sourced by the scripts that start a phone emulator: makes a scratch folder
# in $work and, at exit, stops the phone whose process id the script has put
# in $phone_pid and removes the folder.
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
