#!/usr/bin/env bash
# Checks the cross-built DLL: PE32 for i386, exactly the 33 exports of
# api/wqxefs.def undecorated, and imports of system DLLs only.
set -euo pipefail
dll=${1:?usage: check-dll.sh path/to/wqxefs.dll}
top=$(cd "$(dirname "$0")/.." && pwd)
dump=$(i686-w64-mingw32-objdump -p "$dll")

grep -q "file format pei-i386" <<<"$dump" || { echo "not a PE32 i386 image: $dll"; exit 1; }

# The .def lists each name with its stdcall argument size (Name@N) for the
# import library; the DLL exports it without.
expected=$(sed -n 's/^  \([A-Za-z_]*\)@[0-9]*$/\1/p' "$top/api/wqxefs.def" | sort)
actual=$(sed -n '\%Ordinal/Name Pointer\] Table%,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports differ from api/wqxefs.def:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: $(wc -l <<<"$actual") names, undecorated"

allowed='^(KERNEL32|USER32|SETUPAPI|ADVAPI32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
bad=$(grep -v -i -E "$allowed" <<<"$imports" || true)
if [ -n "$bad" ]; then
  echo "imports other than system DLLs: $bad"
  exit 1
fi
echo "imports: $(tr '\n' ' ' <<<"$imports")"
echo "wqxefs.dll: PE32 i386, 33 exports, system imports only"
