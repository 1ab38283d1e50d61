#!/usr/bin/env bash
# Builds the WebAssembly module (tools/build-web.sh) and checks it against the
# command line with node: the same exports, dry runs, import and messages as
# igoconv for the same databases and files (tests/web/web_test.js).
#
# With a Linux build directory as argument (default: build), whose igoconv and
# igoconv-sample are built first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}

bash tools/build-web.sh
if [ ! -x "$linux_build/igoconv" ] || [ ! -x "$linux_build/igoconv-sample" ]; then
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" -j2 --target igoconv igoconv-sample
fi
node tests/web/web_test.js build-web/igoconv.js "$linux_build/igoconv" \
  "$linux_build/igoconv-sample"
