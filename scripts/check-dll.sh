#!/usr/bin/env bash
# Checks the cross-built DLL: PE32 for i386; the 33 original exports exactly,
# as api/wqxefs.def lists them first, then each of the Extensions that the
# .def lists after them, all undecorated and nothing else; and imports of
# system DLLs only.
set -euo pipefail
dll=${1:?usage: check-dll.sh path/to/wqxefs.dll}
top=$(cd "$(dirname "$0")/.." && pwd)
dump=$(i686-w64-mingw32-objdump -p "$dll")

grep -q "file format pei-i386" <<<"$dump" || { echo "not a PE32 i386 image: $dll"; exit 1; }

# The original DLL's 33 exports, in the .def's order. They never change.
original="CreateUSBWQXEFS WQXEFS_Init WQXEFS_GetConnectionString WQXEFS_Open WQXEFS_IsOpen WQXEFS_Close
WQXEFS_SetDefaultMode WQXEFS_SetCmd WQXEFS_GetFileList WQXEFS_GetUIFileList WQXEFS_ReadFile
WQXEFS_ReadFileStop WQXEFS_WriteFile WQXEFS_WriteFileStop WQXEFS_RemoveFile WQXEFS_Reset
WQXEFS_GetWQXConfig WQXEFS_SetWQXConfig WQXEFS_GetAppInfo WQXEFS_GetLastError WQXEFS_GetFreeMemSize
WQXEFS_Free WriteStream SendNotify MakeDirectory DeleteDirectory ChangePacketMode SendUserCmd
GetBatteryLevel WQXEFS_SetReadFileEvent WQXEFS_SetWriteFileEvent WQXEFS_SetGetFileListEvent
WQXEFS_SetRcvCallBack"
original=$(tr ' ' '\n' <<<"$original")

# The .def lists each name with its stdcall argument size (Name@N) for the
# import library; the DLL exports it without. The 33 come first, then the
# Extensions, whose names begin with WQXEFSX_.
listed=$(sed -n 's/^  \([A-Za-z_]*\)@[0-9]*$/\1/p' "$top/api/wqxefs.def")
if [ "$(head -n 33 <<<"$listed")" != "$original" ]; then
  echo "api/wqxefs.def does not begin with the 33 original exports in their order:"
  diff <(echo "$original") <(head -n 33 <<<"$listed") || true
  exit 1
fi
extensions=$(tail -n +34 <<<"$listed")
if grep -v -q '^WQXEFSX_' <<<"$extensions"; then
  echo "api/wqxefs.def lists exports after the 33 that are not Extensions (WQXEFSX_):"
  grep -v '^WQXEFSX_' <<<"$extensions"
  exit 1
fi

actual=$(sed -n '\%Ordinal/Name Pointer\] Table%,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
missing=$(comm -23 <(sort <<<"$original") - <<<"$actual")
if [ -n "$missing" ]; then
  echo "original exports missing from the DLL: $missing"
  exit 1
fi
for name in $extensions; do
  grep -q -x "$name" <<<"$actual" || { echo "extension missing from the DLL: $name"; exit 1; }
done
extra=$(comm -13 <(sort <<<"$listed") - <<<"$actual")
if [ -n "$extra" ]; then
  echo "exports that api/wqxefs.def does not list: $extra"
  exit 1
fi
echo "exports: the 33 originals and $(wc -w <<<"$extensions") extensions ($(tr '\n' ' ' <<<"$extensions")), undecorated"

allowed='^(KERNEL32|USER32|SETUPAPI|ADVAPI32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
bad=$(grep -v -i -E "$allowed" <<<"$imports" || true)
if [ -n "$bad" ]; then
  echo "imports other than system DLLs: $bad"
  exit 1
fi
echo "imports: $(tr '\n' ' ' <<<"$imports")"
echo "wqxefs.dll: PE32 i386, the 33 original exports and $(wc -w <<<"$extensions") extensions, system imports only"
