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

tag=build-windows
work_root=$root/build-windows
# shellcheck source=tools/debian-sources.sh
. tools/debian-sources.sh
packages=(
  cmake make
  g++-mingw-w64-x86-64
  wine64 wine
  libgtest-dev     # googletest sources in /usr/src/googletest
  dpkg-dev tcl     # apt-get source, and SQLite's amalgamation tool
  zip unzip        # the KMZ archives of the wine checks
)
install_missing "${packages[@]}"

mkdir -p build-windows
sqlite_dir=$root/build-windows/sqlite-$sqlite_version
make_sqlite_amalgamation "$sqlite_version" "$sqlite_dir"
# igoconv.exe carries both libraries: their license texts go with it.
zip_dir=$root/build-windows/libzip-${libzip_package%-*}
build_zlib_and_libzip "$zlib_package" "$libzip_package" "$zip_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DIGOCONV_SQLITE_DIR="$sqlite_dir" -DIGOCONV_LIBZIP_DIR="$zip_dir" \
  -DIGOCONV_LINUX_BUILD="$linux_build" >/dev/null
cmake --build build-windows -j2
echo "build-windows: $root/build-windows/igoconv.exe"
