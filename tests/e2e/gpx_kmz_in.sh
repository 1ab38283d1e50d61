#!/usr/bin/env bash
# Mode e on files that other tools write, made here by those tools: GPX 1.0
# and 1.1 from gpsbabel (waypoints beside a track), and a KMZ from GDAL's
# LIBKML driver, whose doc.kml only links one .kml entry per layer (a layer
# named beyond code page 437, whose name only the Info-ZIP Unicode Path field
# carries). Each import is read back by mode d.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need gpsbabel
need ogr2ogr
need zipinfo

"$SAMPLE" igo.db

# The folders and placemark names of igo.kml after mode d, one per line.
names() {
  "$IGOCONV" d
  grep -o '<name>[^<]*</name>' igo.kml | sed 's/<name>\(.*\)<\/name>/\1/'
}

cat >points.csv <<'CSV'
name,lat,lon,desc
Gundel,47.515625,19.078125,Restaurant
Café Bäckerei,47.5,19.046875,Torten
CSV
cat >track.csv <<'CSV'
lat,lon,utc_d,utc_t
47.5,19.0,2024/05/01,10:00:00
47.51,19.01,2024/05/01,10:01:00
CSV
for version in 1.0 1.1; do
  gpsbabel -i unicsv -f track.csv -x transform,trk=wpt,del \
    -i unicsv -f points.csv -o gpx,gpxver=$version -F igo.kml
  grep -q '<trk>' igo.kml || fail "gpsbabel $version wrote no track"
  out=$("$IGOCONV" e 2>err.txt) || fail "GPX $version refused: $(cat err.txt)"
  grep -q '1 track not imported' err.txt || fail "GPX $version: no warning about the track"
  got=$(names | tr '\n' '|')
  # gpsbabel names no document: the group is named after the file read. A GPX
  # file cannot show a group without POIs, so the sample's groups stay,
  # emptied of the POIs the file no longer holds; the file's group follows.
  expected="iGO POI|Restaurants|Tankstellen|Café &amp; Bäckerei|Leere Gruppe|Sehenswürdigkeiten 🏰|igo|Gundel|Café Bäckerei|"
  [ "$got" = "$expected" ] || fail "GPX $version read back as $got, not $expected"
  echo "ok: GPX $version from gpsbabel: $out"
done

cat >cafes.csv <<'CSV'
WKT,name,description
"POINT (19.046875 47.5)",Gerbeaud,Torten
"POINT (19.078125 47.515625)",Gundel,
CSV
cat >parken.csv <<'CSV'
WKT,name
"POINT (16.375 48.203125)",Parkhaus
CSV
ogr2ogr -f GPKG layers.gpkg cafes.csv -nln 'Cafés Łódź' 2>/dev/null
ogr2ogr -update -f GPKG layers.gpkg parken.csv -nln Parken 2>/dev/null
rm -f igo.kml
# The entry's plain name is in code page 437, which has no Ł and no ź: only
# the Unicode Path field names it right.
ogr2ogr -f LIBKML igo.kmz layers.gpkg 2>/dev/null
zipinfo -v igo.kmz >zipinfo.txt
grep -q 'ID 0x7075 (UTF8 path name)' zipinfo.txt ||
  fail "GDAL's archive carries no Unicode Path field"
unzip -p igo.kmz doc.kml >doc.kml
grep -q '<NetworkLink>' doc.kml || fail "doc.kml holds no NetworkLink"
"$IGOCONV" e >out.txt 2>err.txt || fail "the KMZ of GDAL refused: $(cat err.txt)"
# Standard error says what the update did: the counts, and the POIs the
# file did not show that went with their groups.
! grep -v -e ': POIs: .* kept, ' -e ' went with the group "' err.txt ||
  fail "warnings on the KMZ of GDAL: $(cat err.txt)"
got=$(names | tr '\n' '|')
# Gundel keeps the row of the stored Gundel (moved, its description
# edited), so it comes before the new Gerbeaud.
expected="iGO POI|Cafés Łódź|Gundel|Gerbeaud|Parken|Parkhaus|"
[ "$got" = "$expected" ] || fail "the KMZ read back as $got, not $expected"
echo "ok: KMZ of ogr2ogr -f LIBKML, two layers"
