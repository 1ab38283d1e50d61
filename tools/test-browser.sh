#!/usr/bin/env bash
# The page in headless Chromium against the command line
# (tests/browser/*.test.js): installs what is missing (Debian's chromium
# among the packages of tools/setup.sh; puppeteer-core with `npm ci` from
# tests/browser/package-lock.json), builds the site (tools/build-web.sh) and
# the Linux igoconv and igoconv-sample, serves build-web/site on 127.0.0.1
# and runs the tests with node's test runner (tests/browser/run.js).
#
#   bash tools/test-browser.sh [--built] [BUILD] [FILE.test.js ...]
# BUILD: the Linux build directory (default: build). --built: the site and
# BUILD are built already (tools/run-tests.sh has just built them).
# CHROMIUM names another browser than /usr/bin/chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/browser-common.sh
. tools/browser-common.sh
built=0
if [ "${1:-}" = --built ]; then
  built=1
  shift
fi
linux_build=${1:-build}
[ $# -gt 0 ] && shift

browser_setup
if [ "$built" = 0 ]; then
  bash tools/build-web.sh
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" -j2 --target igoconv igoconv-sample
fi
for file in build-web/site/index.html "$linux_build/igoconv" "$linux_build/igoconv-sample"; do
  [ -e "$file" ] || { echo "test-browser: $file is missing" >&2; exit 1; }
done

trap stop_site EXIT
serve_site
IGOCONV_SITE=$site_url IGOCONV="$(realpath "$linux_build/igoconv")" \
  IGOCONV_SAMPLE="$(realpath "$linux_build/igoconv-sample")" \
  node tests/browser/run.js "$@"
