#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, short runs of the fuzz
# targets, the Windows build under wine (compared with the Linux build), the
# WebAssembly build (checked against the Linux build with node), the page in
# headless Chromium (against the command line), and installation and packages.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
export IGOCONV_REQUIRE_READERS=1  # the end-to-end checks may not skip a reader
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
(cd build && ctest --output-on-failure -j2)

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DIGOCONV_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
(cd build-asan && ctest --output-on-failure -j2)

echo "== fuzz smoke runs"
bash tools/run-fuzz.sh 20

echo "== Windows build, tests under wine (${SECONDS}s so far)"
bash tools/build-windows.sh build
# A test that fails is run once more: wine itself has been seen to fault once
# in a great many runs of the same program. A real fault fails both times.
(cd build-windows && ctest --output-on-failure -j2 --repeat until-pass:2)
WINEPREFIX="$(pwd)/build-windows/wineprefix" wineserver -w  # wine's server leaves with the tests

echo "== WebAssembly build, checked against the Linux build with node (${SECONDS}s so far)"
bash tools/test-web.sh build

echo "== the page in headless Chromium, against the command line (${SECONDS}s so far)"
bash tools/test-browser.sh --built build

echo "== install and packages"
bash tools/check-install.sh
echo "run-tests: all passed in ${SECONDS}s"
