#!/usr/bin/env bash
# The page in headless Chromium against the command line
# (tests/browser/*.test.js): installs what is missing (Debian's chromium
# among the packages of tools/setup.sh; puppeteer-core with `npm ci` from
# tests/browser/package-lock.json), builds the site (tools/build-web.sh) and
# the Linux igoconv and igoconv-sample, serves build-web/site on 127.0.0.1
# and runs the tests with node's test runner.
#
#   bash tools/test-browser.sh [--built] [BUILD]   [FILE.test.js ...]
# BUILD: the Linux build directory (default: build). --built: the site and
# BUILD are already built (tools/run-tests.sh has just built them).
# CHROMIUM names another browser than /usr/bin/chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
built=0
if [ "${1:-}" = --built ]; then
  built=1
  shift
fi
linux_build=${1:-build}
shift || true

bash tools/setup.sh
if [ ! -f tests/browser/node_modules/.igoconv-lock ] ||
  ! cmp -s tests/browser/package-lock.json tests/browser/node_modules/.igoconv-lock; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
  cp tests/browser/package-lock.json tests/browser/node_modules/.igoconv-lock
fi

if [ "$built" = 0 ]; then
  bash tools/build-web.sh
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" -j2 --target igoconv igoconv-sample
fi
for file in build-web/site/index.html "$linux_build/igoconv" "$linux_build/igoconv-sample"; do
  [ -e "$file" ] || { echo "test-browser: $file is missing" >&2; exit 1; }
done

# The server on a port of its own choosing, stopped whatever happens.
log=$(mktemp)
python3 -u -m http.server --bind 127.0.0.1 --directory build-web/site 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "test-browser: the server did not start:" >&2
  cat "$log" >&2
  exit 1
fi

IGOCONV_SITE="http://127.0.0.1:$port/" IGOCONV="$(realpath "$linux_build/igoconv")" \
  IGOCONV_SAMPLE="$(realpath "$linux_build/igoconv-sample")" \
  node tests/browser/run.js "$@"
