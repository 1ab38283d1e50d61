#!/usr/bin/env bash
# The page in headless Chromium on 1,000, 100,000 and 1,000,000 POIs (in
# groups of 1,000, with a track per 10,000 POIs, as bench/bench_floors.sh
# makes its databases, whose files it shares in bench/out): the time to
# open a database (file chosen -> status shown), to draw it (-> the map
# drawn) and to pan the map, beside `igoconv d` on the same database in the
# same run (bench/web_bench.js). Goal: open + draw at most 3x igoconv d at
# 1M POIs. Then the sizes of what the page loads, raw and gzip -9; goal: the
# module (igoconv.wasm, igoconv.js) and the page's JavaScript at most 1 MB
# gzipped.
#
#   bash bench/bench_web.sh               (1k 100k 1M, 3 runs each)
#   RUNS=1 bash bench/bench_web.sh 1k 10k
#
# Not part of the test suite: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/browser-common.sh
. tools/browser-common.sh
runs=${RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1k 100k 1M)

browser_setup
bash tools/build-web.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target igoconv igoconv-sample >/dev/null

databases=()
mkdir -p bench/out
for size in "${sizes[@]}"; do
  case $size in
    *M) pois=$((${size%M} * 1000000)) ;;
    *k) pois=$((${size%k} * 1000)) ;;
    *) pois=$size ;;
  esac
  if ! [[ $pois =~ ^[0-9]+$ ]] || [ "$pois" -lt 1000 ]; then
    echo "usage: bench_web.sh [POIS...]   (counts of at least 1000, or 1k, 100k, 1M)" >&2
    exit 2
  fi
  db=bench/out/bench-$pois.db
  [ "$pois" = 1000000 ] && db=bench/out/bench-1m.db
  if [ ! -f "$db" ]; then
    echo "generating $db"
    build/igoconv-sample --pois "$pois" --groups $((pois / 1000)) --tracks $(((pois + 9999) / 10000)) "$db"
  fi
  databases+=("$db")
done

trap stop_site EXIT
serve_site
node bench/web_bench.js "$site_url" build/igoconv "$runs" "${databases[@]}"

# The sizes of what the page loads.
echo
site=build-web/site
gz() { gzip -9c "$@" | wc -c; }
row() {  # title, files...
  local title=$1
  shift
  printf '%-30s %10d %10d\n' "$title" "$(cat "$@" | wc -c)" "$(gz "$@")"
}
page_js=()
for file in "$site"/*.js; do
  [ "$(basename "$file")" = igoconv.js ] || page_js+=("$file")
done
leaflet_js=()
leaflet_css=()
while IFS= read -r -d '' file; do
  case $file in
    *.js) leaflet_js+=("$file") ;;
    *) leaflet_css+=("$file") ;;
  esac
done < <(find "$site" -path '*leaflet*' -type f \( -name '*.js' -o -name '*.css' \) -print0 | sort -z)
printf '%-30s %10s %10s\n' file bytes "gzip -9"
row igoconv.wasm "$site/igoconv.wasm"
row igoconv.js "$site/igoconv.js"
row "the page's JS (${#page_js[@]} files)" "${page_js[@]}"
[ ${#leaflet_js[@]} -gt 0 ] && row "Leaflet's JS" "${leaflet_js[@]}"
[ ${#leaflet_css[@]} -gt 0 ] && row "Leaflet's CSS" "${leaflet_css[@]}"
# Each file gzipped, as a server would send it.
total=0
for file in "$site/igoconv.wasm" "$site/igoconv.js" "${page_js[@]}" "${leaflet_js[@]}"; do
  total=$((total + $(gz "$file")))
done
printf '%-30s %10s %10d  (goal: at most 1000000)\n' "wasm + all JS, gzipped" "" "$total"
