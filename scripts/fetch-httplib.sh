#!/usr/bin/env bash
# The single header of cpp-httplib for the Windows build of wqxefs ui.
# Debian's libcpp-httplib-dev splits the library into a header of
# declarations and a Linux shared library, so the cross build takes the
# header whole from Debian's source package of the same version, with
# Debian's patches applied, through apt-get with its own source list (the
# system's apt configuration is left alone). Writes
# build/third_party/cpp-httplib/httplib.h; does nothing when it is there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest=$top/build/third_party/cpp-httplib
[ -f "$dest/httplib.h" ] && exit 0

bash "$top/scripts/install-deps.sh" libcpp-httplib-dev xz-utils git
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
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
echo "fetching Debian's source of cpp-httplib $version"
"${apt[@]}" update
(cd "$work/source" && "${apt[@]}" source --download-only "cpp-httplib=$version" 2>/dev/null)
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
want=${version%%[+-]*}
grep -q "#define CPPHTTPLIB_VERSION \"$want\"" "$upstream/httplib.h" ||
  { echo "fetch-httplib: the header is not version $want" >&2; exit 1; }
mkdir -p "$dest"
cp "$upstream/httplib.h" "$dest/httplib.h"
echo "cpp-httplib $want: $dest/httplib.h"
