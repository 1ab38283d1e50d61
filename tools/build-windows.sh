#!/usr/bin/env bash
# Builds the Windows console program build-windows/igoconv.exe with mingw-w64,
# and its tests, which run under wine (`cd build-windows && ctest`).
# Installs, as root with apt-get, what the build needs, and makes SQLite's
# single-file amalgamation from Debian's sqlite3 source package.
#
# With a Linux build directory as argument (default: build, when it holds
# igoconv), the end-to-end checks compare igoconv.exe with the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$(realpath -m "${1:-build}")

# The SQLite release the Windows build is made from; Debian's revision of it
# (with Debian's patches) comes from the archive.
sqlite_version=3.40.1

packages=(
  cmake make
  g++-mingw-w64-x86-64
  wine64 wine
  libgtest-dev     # googletest sources in /usr/src/googletest
  dpkg-dev tcl     # apt-get source, and SQLite's amalgamation tool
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
sqlite_dir=$root/build-windows/sqlite-$sqlite_version
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
  # Source entries for the archive the machine installs from.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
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
  fi
  work=$(mktemp -d "$root/build-windows/sqlite-src.XXXXXX")
  (cd "$work" && apt-get source -qq sqlite3 >/dev/null 2>&1) ||
    { echo "build-windows: apt-get source sqlite3 failed" >&2; exit 1; }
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

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DIGOCONV_SQLITE_DIR="$sqlite_dir" -DIGOCONV_LINUX_BUILD="$linux_build" >/dev/null
cmake --build build-windows -j2
echo "build-windows: $root/build-windows/igoconv.exe"
