#!/usr/bin/env bash
# Builds the page (tools/build-web.sh, which installs what the build is
# missing) and serves build-web/site on 127.0.0.1, on port $PORT (default
# 8000, or the next free one), until interrupted. Open the address printed;
# ?tiles=none shows the map without tiles.
set -euo pipefail
cd "$(dirname "$0")/.."
tag=run-web
work_root=$PWD/build-web
# shellcheck source=tools/debian-sources.sh
. tools/debian-sources.sh
install_missing python3

bash tools/build-web.sh

port=${PORT:-8000}
free_port() {
  python3 - "$1" <<'PY'
import socket, sys
port = int(sys.argv[1])
for candidate in range(port, port + 100):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", candidate))
        except OSError:
            continue
        print(candidate)
        break
else:
    sys.exit(f"run-web: no free port from {port} on")
PY
}
port=$(free_port "$port")
echo "run-web: the page is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 "$port" --directory build-web/site
