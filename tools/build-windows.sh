#!/usr/bin/env bash
# Builds the Windows console program build-windows/igoconv.exe with mingw-w64,
# and its tests, which run under wine (`cd build-windows && ctest`).
# Installs, as root with apt-get, what the build needs, and makes SQLite's
# single-file amalgamation from Debian's sqlite3 source package, and zlib and
# libzip from theirs.
#
# With a Linux build directory as argument (default: build, when it holds
# igoconv), the end-to-end checks compare igoconv.exe with the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$(realpath -m "${1:-build}")

# The SQLite release the Windows build is made from; Debian's revision of it
# (with Debian's patches) comes from the archive. zlib and libzip (for KMZ
# files) are built from the Debian source packages of these versions.
sqlite_version=3.40.1
zlib_package=1:1.2.13.dfsg-1
libzip_package=1.7.3-1

packages=(
  cmake make
  g++-mingw-w64-x86-64
  wine64 wine
  libgtest-dev     # googletest sources in /usr/src/googletest
  dpkg-dev tcl     # apt-get source, and SQLite's amalgamation tool
  zip unzip        # the KMZ archives of the wine checks
)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "build-windows: run as root to $1" >&2
    exit 1
  fi
}
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  need_root "install packages"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p build-windows

# Source entries for the archive the machine installs from.
add_source_entries() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -x Sources >/dev/null; then
    return
  fi
  need_root "add a deb-src entry"
  list=/etc/apt/sources.list.d/igoconv-deb-src.sources
  for file in /etc/apt/sources.list.d/*.sources; do
    [ "$file" = "$list" ] && continue
    # Each stanza of Debian's archive, as a source stanza.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
  done >"$list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list \
      >/etc/apt/sources.list.d/igoconv-deb-src.list
  fi
  apt-get update -qq
}

# Unpacks Debian's source package $1 (NAME or NAME=VERSION) in a fresh
# folder under build-windows and prints that folder.
fetch_source() {
  add_source_entries
  local work
  work=$(mktemp -d "$root/build-windows/source.XXXXXX")
  (cd "$work" && apt-get source -qq "$1" >/dev/null 2>&1) ||
    { echo "build-windows: apt-get source $1 failed" >&2; rm -rf "$work"; exit 1; }
  echo "$work"
}

sqlite_dir=$root/build-windows/sqlite-$sqlite_version
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
  work=$(fetch_source sqlite3)
  tree=$work/sqlite3-$sqlite_version
  if [ ! -d "$tree" ]; then
    echo "build-windows: the archive holds $(ls -d "$work"/sqlite3-*/ | xargs -n1 basename)," \
      "not sqlite3-$sqlite_version: update sqlite_version in $0" >&2
    exit 1
  fi
  echo "build-windows: making the SQLite amalgamation from $(basename "$work"/sqlite3_*.dsc .dsc)"
  mkdir -p "$tree/bld"
  (cd "$tree/bld" && ../configure --disable-tcl >/dev/null && make -j2 sqlite3.c >/dev/null)
  grep -q "define SQLITE_VERSION *\"$sqlite_version\"" "$tree/bld/sqlite3.h" ||
    { echo "build-windows: sqlite3.h is not version $sqlite_version" >&2; exit 1; }
  mkdir -p "$sqlite_dir"
  cp "$tree/bld/sqlite3.c" "$tree/bld/sqlite3.h" "$sqlite_dir/"
  rm -rf "$work"
fi

# zlib and libzip as static libraries in one prefix: only the library, no
# tools, tests, examples or encryption, no compression but deflate.
# Their build output (warnings about the parts left out) is shown only when
# a step fails.
quietly() {
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; rm -f "$log"; return 1; }
  rm -f "$log"
}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
zip_dir=$root/build-windows/libzip-${libzip_package%-*}
if [ ! -f "$zip_dir/lib/libzip.a" ]; then
  work=$(fetch_source "zlib=$zlib_package")
  echo "build-windows: building zlib from $(basename "$work"/zlib_*.dsc .dsc)"
  quietly cmake -S "$work"/zlib-*/ -B "$work/zlib-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Wno-dev
  quietly cmake --build "$work/zlib-build" --target zlibstatic -j2
  mkdir -p "$zip_dir/include" "$zip_dir/lib"
  cp "$work"/zlib-*/zlib.h "$work/zlib-build/zconf.h" "$zip_dir/include/"
  cp "$work/zlib-build/libzlibstatic.a" "$zip_dir/lib/libz.a"
  # igoconv.exe carries both libraries: their license texts go with it.
  mkdir -p "$zip_dir/licenses"
  cp "$work"/zlib-*/LICENSE "$zip_dir/licenses/zlib.txt"
  rm -rf "$work"

  work=$(fetch_source "libzip=$libzip_package")
  echo "build-windows: building libzip from $(basename "$work"/libzip_*.dsc .dsc)"
  quietly cmake -S "$work"/libzip-*/ -B "$work/libzip-build" -DCMAKE_BUILD_TYPE=Release -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$zip_dir" \
    -DZLIB_INCLUDE_DIR="$zip_dir/include" -DZLIB_LIBRARY="$zip_dir/lib/libz.a" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF
  quietly cmake --build "$work/libzip-build" -j2
  quietly cmake --install "$work/libzip-build"
  cp "$work"/libzip-*/LICENSE "$zip_dir/licenses/libzip.txt"
  rm -rf "$work"
fi

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DIGOCONV_SQLITE_DIR="$sqlite_dir" -DIGOCONV_LIBZIP_DIR="$zip_dir" \
  -DIGOCONV_LINUX_BUILD="$linux_build" >/dev/null
cmake --build build-windows -j2
echo "build-windows: $root/build-windows/igoconv.exe"
