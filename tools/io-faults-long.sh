#!/usr/bin/env bash
# Before a release: the I/O fault tests at every point. The suite fails
# every call of the smaller imports and every third one of the larger (in
# the sanitizer build every twelfth); this run fails every call of every
# case, once, from there on and as a full disk, and cuts the power at every
# sync. Builds build/ when needed; takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/tests/igoconv_tests ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2
fi
IGOCONV_FAULT_STRIDE=1 build/tests/igoconv_tests --gtest_filter='IoFaultTest.*'
