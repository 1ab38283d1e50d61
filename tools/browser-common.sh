# shellcheck shell=bash
# Sourced by tools/test-browser.sh and bench/bench_web.sh, from the
# repository's root: what the page needs to run in headless Chromium.

# Installs what is missing: Debian's packages (tools/setup.sh, chromium
# among them) and puppeteer-core (`npm ci` in tests/browser, again whenever
# its package-lock.json changed).
browser_setup() {
  bash tools/setup.sh
  local lock=tests/browser/package-lock.json stamp=tests/browser/node_modules/.igoconv-lock
  if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
    cp "$lock" "$stamp"
  fi
}

# Serves build-web/site on 127.0.0.1 on a port the server chooses and sets
# site_url to its address; stop_site stops it.
site_server=
serve_site() {
  local log
  log=$(mktemp)
  python3 -u -m http.server --bind 127.0.0.1 --directory build-web/site 0 >"$log" 2>&1 &
  site_server=$!
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$site_server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "the server of build-web/site did not start:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  # shellcheck disable=SC2034  # read by the sourcing script
  site_url="http://127.0.0.1:$port/"
}

stop_site() {
  if [ -n "$site_server" ]; then
    kill "$site_server" 2>/dev/null || true
    wait "$site_server" 2>/dev/null || true
    site_server=
  fi
}
