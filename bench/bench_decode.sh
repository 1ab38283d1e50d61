#!/usr/bin/env bash
# Mode d on 1,000,000 POIs in 1,000 groups: wall time and peak memory of the
# whole program (into KML, GPX waypoints and KMZ), then the timings of its
# pieces (decode_bench).
#
#   bash bench/bench_decode.sh        (after a build into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=bench/out
mkdir -p "$out"
cmake --build build -j2 >/dev/null

db="$out/pois-1m.db"
if [ ! -f "$db" ]; then
  echo "generating $db"
  build/igoconv-sample --pois 1000000 --groups 1000 "$db"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$db" "$work/igo.db"
(cd "$work" && /usr/bin/time -f "mode d: %e s wall, %M KiB peak memory" "$OLDPWD/build/igoconv" d)
echo "igo.kml: $(stat -c %s "$work/igo.kml") bytes, $(grep -c '<Placemark>' "$work/igo.kml") placemarks"
cp "$work/igo.kml" "$out/pois-1m.kml"
# The other formats of mode d: GPX waypoints are written as the KML is; KMZ
# holds the KML and the archive in memory before it writes the archive.
for file in pois.gpx pois.kmz; do
  (cd "$work" && /usr/bin/time -f "mode d into $file: %e s wall, %M KiB peak memory" \
    "$OLDPWD/build/igoconv" d $file)
  echo "$file: $(stat -c %s "$work/$file") bytes"
done
build/bench/decode_bench "$db"
