#!/usr/bin/env bash
# The single header of cpp-httplib, the HTTP server of wqxefs ui. Debian's
# libcpp-httplib-dev splits the library into a header of declarations and a
# Linux shared library built with small fixed buffers (4 KiB reads), and
# MinGW can use neither, so the build compiles the header whole: this takes
# it from Debian's source package (the version of the installed
# libcpp-httplib-dev when there is one), with Debian's patches applied,
# through apt-get with a source list of its own (the system's apt
# configuration is left alone). Writes build/third_party/cpp-httplib/httplib.h;
# does nothing when it is there. CMake runs it when the header is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest=$top/build/third_party/cpp-httplib
[ -f "$dest/httplib.h" ] && exit 0

# tar unpacks the source, git applies Debian's patches.
command -v git >/dev/null || bash "$top/scripts/install-deps.sh" git
command -v xz >/dev/null || bash "$top/scripts/install-deps.sh" xz-utils
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/source"
cat >"$work/sources.list" <<LIST
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
LIST
apt=(apt-get -qq -o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "fetching Debian's source of cpp-httplib ${version:-(the newest)}"
"${apt[@]}" update
(cd "$work/source" && "${apt[@]}" source --download-only "cpp-httplib${version:+=$version}" 2>/dev/null)
cd "$work/source"
tar -xf ./*.orig.tar.*
tar -xf ./*.debian.tar.*
upstream=$(find . -maxdepth 2 -name httplib.h -not -path './debian/*' -printf '%h\n' | head -n 1)
[ -n "$upstream" ] || { echo "fetch-httplib: the source holds no httplib.h" >&2; exit 1; }
# Debian's patches, in their order (the fixes it ships for the release).
if [ -f debian/patches/series ]; then
  grep -v '^\s*#' debian/patches/series | while read -r patch _; do
    [ -z "$patch" ] || (cd "$upstream" && git apply --include=httplib.h "../debian/patches/$patch")
  done
fi
want=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"$/\1/p' "$upstream/httplib.h")
[ -n "$want" ] && [[ -z "$version" || "$version" == "$want"* ]] ||
  { echo "fetch-httplib: the header is not version ${version%%[+-]*}" >&2; exit 1; }
mkdir -p "$dest"
cp "$upstream/httplib.h" "$dest/httplib.h.new"
mv "$dest/httplib.h.new" "$dest/httplib.h"
echo "cpp-httplib $want: $dest/httplib.h"
