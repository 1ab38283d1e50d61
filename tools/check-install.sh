#!/usr/bin/env bash
# Installs the Linux build into a scratch prefix and makes the packages of
# both builds (build/ and build-windows/, which must exist), checking what
# each holds: the .deb with the program and its manual page, the .zip with
# igoconv.exe, the README and the license texts (its own, zlib's, libzip's).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install build --prefix "$work/usr" >/dev/null
for file in bin/igoconv share/man/man1/igoconv.1 share/doc/igoconv/LICENSE \
  lib/x86_64-linux-gnu/gdalplugins/ogr_IGO.so; do
  [ -f "$work/usr/$file" ] || fail "cmake --install did not install $file"
done

(cd build && cpack -B "$work/deb" >/dev/null 2>&1) || fail "cpack failed in build/"
deb=$(ls "$work"/deb/igoconv_*.deb)
contents=$(dpkg-deb -c "$deb")
grep -q ' ./usr/bin/igoconv$' <<<"$contents" || fail "the .deb holds no /usr/bin/igoconv"
grep -q ' ./usr/share/man/man1/igoconv.1' <<<"$contents" || fail "the .deb holds no manual page"
grep -q ' ./usr/lib/x86_64-linux-gnu/gdalplugins/ogr_IGO.so$' <<<"$contents" ||
  fail "the .deb holds no GDAL driver in GDAL's plugin folder"
dpkg-deb -f "$deb" Depends | grep -q libgdal || fail "the .deb does not depend on libgdal"
dpkg-deb -f "$deb" Depends | grep -q libsqlite3 || fail "the .deb does not depend on libsqlite3"
dpkg-deb -f "$deb" Depends | grep -q libzip || fail "the .deb does not depend on libzip"

(cd build-windows && cpack -B "$work/zip" >/dev/null 2>&1) || fail "cpack failed in build-windows/"
zip=$(ls "$work"/zip/igoconv-*-win64.zip)
listing=$(unzip -Z1 "$zip")
for file in igoconv.exe README.md LICENSE licenses/zlib.txt licenses/libzip.txt; do
  grep -q "/$file\$" <<<"$listing" || fail "the .zip holds no $file"
done
echo "ok: $(basename "$deb") and $(basename "$zip")"
