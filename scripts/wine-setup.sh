#!/usr/bin/env bash
# Makes Wine ready for the Windows leg of the tests: installs Debian's wine and
# wine32:i386 (adding the i386 architecture first), and initialises a 32-bit
# prefix once, quietly and without a display. Prints the prefix's path on its
# last line; the caller exports WINEPREFIX=<that path> and WINEARCH=win32.
#
#   wine-setup.sh [PREFIX]     default PREFIX: build/wine-prefix in the repository
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$top/build/wine-prefix}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture" >&2
  dpkg --add-architecture i386
fi
bash "$top/scripts/install-deps.sh" wine wine32:i386 >&2

export WINEDEBUG=-all WINEARCH=win32 WINEPREFIX=$prefix
# Wine maps file names through the locale's character set: a UTF-8 one.
export LC_ALL=C.UTF-8
# No display: Wine must never try to open a window, and wineboot must not ask
# to install Mono or Gecko.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ ! -f "$prefix/system.reg" ]; then
  echo "initialising the Wine prefix $prefix" >&2
  mkdir -p "$(dirname "$prefix")"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
echo "$prefix"
