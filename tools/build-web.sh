#!/usr/bin/env bash
# Builds the converter's core as WebAssembly for the page: build-web/igoconv.js
# and build-web/igoconv.wasm, the module of web/igoconv_web.cpp (its API is
# described there), and the page itself in build-web/site/: the files of
# web/site/, the module and Debian's Leaflet (libjs-leaflet) with its license. Installs, as root with apt-get, what the build needs
# (Debian's emscripten among it), and compiles SQLite's amalgamation, zlib and
# libzip from Debian's source packages with emcc, as the Windows build does
# with mingw-w64.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tag=build-web
work_root=$root/build-web
# shellcheck source=tools/debian-sources.sh
. tools/debian-sources.sh

# The same releases as the Windows build.
sqlite_version=3.40.1
zlib_package=1:1.2.13.dfsg-1
libzip_package=1.7.3-1

install_missing cmake make emscripten nodejs dpkg-dev tcl libjs-leaflet

# Debian's emcc runs with the machine's node, which finds emscripten's
# JavaScript modules through NODE_PATH. The configuration checks of CMake run
# their test programs with node, whose experimental fetch breaks emscripten's
# start-up code of this release.
export NODE_PATH=/usr/share/nodejs
toolchain=(
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch"
)

mkdir -p build-web
sqlite_dir=$root/build-web/sqlite-$sqlite_version
make_sqlite_amalgamation "$sqlite_version" "$sqlite_dir"
zip_dir=$root/build-web/libzip-${libzip_package%-*}
build_zlib_and_libzip "$zlib_package" "$libzip_package" "$zip_dir" "${toolchain[@]}"

cmake -S . -B build-web/core -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
  -DIGOCONV_SQLITE_DIR="$sqlite_dir" -DIGOCONV_LIBZIP_DIR="$zip_dir" >/dev/null
cmake --build build-web/core -j2
cp build-web/core/web/igoconv.js build-web/core/web/igoconv.wasm build-web/
echo "build-web: $root/build-web/igoconv.js, $root/build-web/igoconv.wasm"

# The page: nothing in it is loaded from outside this folder.
site=$root/build-web/site
leaflet=/usr/share/javascript/leaflet
rm -rf "$site"
mkdir -p "$site/leaflet/images"
cp web/site/* "$site/"
cp build-web/igoconv.js build-web/igoconv.wasm "$site/"
# The minified script (the same release as leaflet.js, a quarter of the
# bytes), without the line that points at a source map the site leaves out.
sed '/^\/\/# sourceMappingURL=/d' "$leaflet/leaflet.min.js" >"$site/leaflet/leaflet.js"
cp "$leaflet/leaflet.css" "$site/leaflet/"
cp "$leaflet"/images/*.png "$site/leaflet/images/"
cp /usr/share/doc/libjs-leaflet/copyright "$site/leaflet/LICENSE"
echo "build-web: the page is in $site (bash tools/run-web.sh serves it)"
