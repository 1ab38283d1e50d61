#!/usr/bin/env bash
# Mode d on 1,000,000 POIs in 1,000 groups: wall time and peak memory of the
# whole program (into KML, GPX waypoints and KMZ), then the timings of its
# pieces (decode_bench), then the GDAL driver on the same database (when it
# is built): ogr2ogr of the POIs into GeoJSON beside mode d, ogrinfo -so,
# and an append of 1,000 POIs from a CSV.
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

if [ -f build/gdal/ogr_IGO.so ] && command -v ogr2ogr >/dev/null; then
  export GDAL_DRIVER_PATH=$PWD/build/gdal
  (cd "$work" && /usr/bin/time -f "ogr2ogr -f GeoJSON pois.geojson igo.db pois: %e s wall, %M KiB peak memory" \
    ogr2ogr -f GeoJSON pois.geojson igo.db pois)
  echo "pois.geojson: $(stat -c %s "$work/pois.geojson") bytes"
  rm -f "$work/pois.geojson"
  (cd "$work" && /usr/bin/time -f "ogrinfo -ro -so igo.db pois: %e s wall, %M KiB peak memory" \
    ogrinfo -ro -so igo.db pois) | grep -E '^(Feature Count|Extent)'
  (cd "$work" && /usr/bin/time -f "ogrinfo -ro -so -al igo.db (all four layers): %e s wall" \
    ogrinfo -ro -so -al igo.db >/dev/null)
  awk 'BEGIN { print "name,description,lon,lat"
    for (i = 0; i < 1000; i++) printf "Station %d,added,%.7f,%.7f\n", i, -170 + i * 0.3, -80 + i * 0.15 }' \
    >"$work/stations.csv"
  (cd "$work" && /usr/bin/time -f "ogr2ogr -update -append of 1,000 POIs from a CSV: %e s wall, %M KiB peak memory" \
    ogr2ogr -update -append igo.db stations.csv -nln pois -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat)
fi
