# Sourced by the builds that compile SQLite, zlib and libzip themselves
# (tools/build-windows.sh, tools/build-web.sh): installing packages, Debian's
# source packages through a deb-src entry derived from the machine's own apt
# sources, and SQLite's single-file amalgamation.
#
# The sourcing script sets `tag` (the name its messages begin with) and
# `work_root` (the build folder that receives the unpacked sources).

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$tag: run as root to $1" >&2
    exit 1
  fi
}

# Installs, as root with apt-get, those of the packages named that are missing.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "$tag: installing ${missing[*]}"
  need_root "install packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Source entries for the archive the machine installs from.
add_source_entries() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -x Sources >/dev/null; then
    return
  fi
  need_root "add a deb-src entry"
  local list=/etc/apt/sources.list.d/igoconv-deb-src.sources file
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
# folder under $work_root and prints that folder.
fetch_source() {
  add_source_entries
  local work
  work=$(mktemp -d "$work_root/source.XXXXXX")
  (cd "$work" && apt-get source -qq "$1" >/dev/null 2>&1) ||
    { echo "$tag: apt-get source $1 failed" >&2; rm -rf "$work"; exit 1; }
  echo "$work"
}

# Runs a command with its output shown only when it fails (the build output
# of other projects: warnings about the parts left out).
quietly() {
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; rm -f "$log"; return 1; }
  rm -f "$log"
}

# Makes sqlite3.c and sqlite3.h of SQLite $1 from Debian's sqlite3 source
# package in folder $2, unless they are there already.
make_sqlite_amalgamation() {
  local version=$1 into=$2 work tree
  [ -f "$into/sqlite3.c" ] && return
  work=$(fetch_source sqlite3)
  tree=$work/sqlite3-$version
  if [ ! -d "$tree" ]; then
    echo "$tag: the archive holds $(ls -d "$work"/sqlite3-*/ | xargs -n1 basename)," \
      "not sqlite3-$version: update sqlite_version in $0" >&2
    exit 1
  fi
  echo "$tag: making the SQLite amalgamation from $(basename "$work"/sqlite3_*.dsc .dsc)"
  mkdir -p "$tree/bld"
  (cd "$tree/bld" && ../configure --disable-tcl >/dev/null && make -j2 sqlite3.c >/dev/null)
  grep -q "define SQLITE_VERSION *\"$version\"" "$tree/bld/sqlite3.h" ||
    { echo "$tag: sqlite3.h is not version $version" >&2; exit 1; }
  mkdir -p "$into"
  cp "$tree/bld/sqlite3.c" "$tree/bld/sqlite3.h" "$into/"
  rm -rf "$work"
}

# Builds zlib $1 and libzip $2 (Debian's package versions) as static
# libraries into the prefix $3, unless it holds them already: only the
# library, no tools, tests, examples or encryption, no compression but
# deflate. The remaining arguments go to each CMake configuration (the
# toolchain). Their license texts go into $3/licenses.
build_zlib_and_libzip() {
  local zlib_package=$1 libzip_package=$2 prefix=$3 work
  shift 3
  [ -f "$prefix/lib/libzip.a" ] && return
  work=$(fetch_source "zlib=$zlib_package")
  echo "$tag: building zlib from $(basename "$work"/zlib_*.dsc .dsc)"
  # Debian's tarball leaves out win32/, whose resource file zlib's CMake
  # names for the shared library (not built here) outside mingw.
  local tree
  tree=$(echo "$work"/zlib-*/)
  mkdir -p "$tree/win32" && touch "$tree/win32/zlib1.rc"
  quietly cmake -S "$tree" -B "$work/zlib-build" -DCMAKE_BUILD_TYPE=Release -Wno-dev "$@"
  quietly cmake --build "$work/zlib-build" --target zlibstatic -j2
  mkdir -p "$prefix/include" "$prefix/lib" "$prefix/licenses"
  cp "$work"/zlib-*/zlib.h "$work/zlib-build/zconf.h" "$prefix/include/"
  # Named libzlibstatic.a for Windows, libz.a elsewhere.
  cp "$(ls "$work"/zlib-build/libzlibstatic.a "$work"/zlib-build/libz.a 2>/dev/null | head -n 1)" \
    "$prefix/lib/libz.a"
  cp "$work"/zlib-*/LICENSE "$prefix/licenses/zlib.txt"
  rm -rf "$work"

  work=$(fetch_source "libzip=$libzip_package")
  echo "$tag: building libzip from $(basename "$work"/libzip_*.dsc .dsc)"
  quietly cmake -S "$work"/libzip-*/ -B "$work/libzip-build" -DCMAKE_BUILD_TYPE=Release -Wno-dev \
    "$@" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF
  quietly cmake --build "$work/libzip-build" -j2
  quietly cmake --install "$work/libzip-build"
  cp "$work"/libzip-*/LICENSE "$prefix/licenses/libzip.txt"
  rm -rf "$work"
}
