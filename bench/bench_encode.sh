#!/usr/bin/env bash
# Mode e on the igo.kml that mode d writes for 1,000,000 POIs in 1,000
# groups: wall time and peak memory of the whole program beside
# `xmllint --noout` on the same file, then the timings of its pieces and of
# the two ways of storing the rows (encode_bench).
#
#   bash bench/bench_encode.sh        (builds into build/, or into $BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD:-build}")
out=bench/out
mkdir -p "$out"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

db="$out/pois-1m.db"
if [ ! -f "$db" ]; then
  echo "generating $db"
  "$build/igoconv-sample" --pois 1000000 --groups 1000 "$db"
fi
kml="$out/pois-1m.kml"
if [ ! -f "$kml" ]; then
  echo "decoding $db into $kml"
  cp "$db" "$work/igo.db"
  (cd "$work" && "$build/igoconv" d)
  mv "$work/igo.kml" "$kml"
fi
echo "igo.kml: $(stat -c %s "$kml") bytes, $(grep -c '<Placemark>' "$kml") placemarks"

# Peak memory and wall time of one command, from GNU time's verbose report.
measure() {
  local label=$1
  shift
  /usr/bin/time -v "$@" 2>"$work/time" >/dev/null || {
    cat "$work/time" >&2
    return 1
  }
  local wall rss
  wall=$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  rss=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time")
  printf '%-22s %10s wall, %8d KiB peak memory\n' "$label:" "$wall" "$rss"
}

measure "xmllint --noout" xmllint --noout "$kml"

cp "$db" "$work/igo.db"
cp "$kml" "$work/igo.kml"
(cd "$work" && measure "igoconv e" "$build/igoconv" e)
stored=$(sqlite3 "$work/igo.db" 'select count(*) from WPOILABEL_V1')
echo "stored POIs: $stored"
rm -f "$work/igo.db"

"$build/bench/encode_bench" "$kml" "$work" >/dev/null
