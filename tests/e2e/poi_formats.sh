#!/usr/bin/env bash
# Mode d into GPX 1.1 waypoints and into KMZ on the sample database, read by
# other programs: the GPX is valid against the GPX 1.1 schema, gpsbabel and
# GDAL read every waypoint with its name and group; GDAL reads the KMZ, and
# unzip finds the KML of mode d in it as doc.kml. Mode d, e, d through a KMZ
# (and through standard input and output) gives the same document back.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need xmllint
need ogrinfo
need gpsbabel
need unzip
need sqlite3
schema="$SOURCE/tests/data/gpx-1.1.xsd"
[ -f "$schema" ] || fail "the GPX 1.1 schema is not at $schema"

# The POI tables without the random value of each record (bytes 5 to 8).
rows() {
  sqlite3 "$1" "
    select 'G', ID, F1, F2, hex(HDR), substr(hex(DATA), 1, 10) || substr(hex(DATA), 19)
      from WPOIGLOUP_V1 order by ID;
    select 'P', ID, F1, F2, hex(HDR), substr(hex(DATA), 1, 10) || substr(hex(DATA), 19)
      from WPOILABEL_V1 order by ID;"
}

"$SAMPLE" igo.db
# One import first, so that the database holds only what a document carries
# (no empty groups, no hidden POIs): then every round trip must keep it.
"$IGOCONV" d 2>/dev/null
"$IGOCONV" e >/dev/null || fail "the first import failed"
"$IGOCONV" d || fail "mode d failed"
placemarks=$(grep -c '^    <Placemark>$' igo.kml)
[ "$placemarks" -gt 0 ] || fail "no placemarks written"

# GPX 1.1 waypoints.
out=$("$IGOCONV" d pois.gpx 2>&1) || fail "mode d into pois.gpx failed: $out"
# Only the line on what the waypoints cannot carry (hidden POIs, empty groups).
[ -z "$(printf '%s\n' "$out" | grep -v '^igoconv: warning: .* not in pois.gpx: ')" ] ||
  fail "mode d into pois.gpx said: $out"
xmllint --noout --schema "$schema" pois.gpx 2>xmllint.err ||
  fail "pois.gpx is not valid GPX 1.1: $(cat xmllint.err)"
# The golden document of the unit tests holds the unusual texts: valid too.
xmllint --noout --schema "$schema" "$SOURCE/tests/data/pois-waypoints.gpx" 2>xmllint.err ||
  fail "tests/data/pois-waypoints.gpx is not valid GPX 1.1: $(cat xmllint.err)"
[ "$(grep -c '^<wpt ' pois.gpx)" = "$placemarks" ] || fail "not one waypoint per placemark"
# The names in the order of igo.kml, and each waypoint's type its folder's name.
sed -n 's|^      <name>\(.*\)</name>$|\1|p' igo.kml >kml-names
awk '/^  <Folder>$/ { getline; folder = $0; sub(/^ *<name>/, "", folder); sub(/<\/name>$/, "", folder) }
     /^    <Placemark>$/ { print folder }' igo.kml >kml-groups
sed -n 's|^  <name>\(.*\)</name>$|\1|p' pois.gpx | tail -n +2 >gpx-names
sed -n 's|^  <type>\(.*\)</type>$|\1|p' pois.gpx >gpx-groups
diff -u kml-names gpx-names || fail "the waypoints' names differ from the placemarks'"
diff -u kml-groups gpx-groups || fail "the waypoints' types differ from the folders' names"

# gpsbabel: every waypoint with its name and type, as gpsbabel writes them
# again.
unescape() { sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' "$1"; }
gpsbabel -i gpx -f pois.gpx -o gpx,gpxver=1.1 -F babel.gpx || fail "gpsbabel cannot read pois.gpx"
waypoint_field() {
  awk -v field="$2" '/^ *<wpt / { inside = 1 } /^ *<\/wpt>/ { inside = 0 }
    inside && $0 ~ "^ *<" field ">" { sub("^ *<" field ">", ""); sub("</" field ">$", ""); print }' "$1"
}
waypoint_field babel.gpx name | unescape /dev/stdin >babel-names
waypoint_field babel.gpx type | unescape /dev/stdin >babel-groups
unescape kml-names | diff -u - babel-names || fail "gpsbabel read other waypoints or names"
unescape kml-groups | diff -u - babel-groups || fail "gpsbabel read other types"

# GDAL: the waypoints layer, with names and types.
read_waypoints=$(ogrinfo -ro -so pois.gpx waypoints | sed -n 's/^Feature Count: //p')
[ "$read_waypoints" = "$placemarks" ] || fail "ogrinfo read $read_waypoints of $placemarks waypoints"
ogrinfo -ro -q -dialect sqlite -sql "select name, type from waypoints" pois.gpx |
  sed -n 's/^  type (String) = //p' >ogr-groups
unescape gpx-groups >gpx-groups-text
diff -u gpx-groups-text ogr-groups || fail "ogrinfo read other types"

# KMZ: the KML of mode d as doc.kml, deflated.
"$IGOCONV" d pois.kmz || fail "mode d into pois.kmz failed"
unzip -Z1 pois.kmz >entries
[ "$(cat entries)" = doc.kml ] || fail "pois.kmz holds $(tr '\n' ' ' <entries), not doc.kml alone"
unzip -Zv pois.kmz | grep 'compression method: *deflated' >/dev/null || fail "doc.kml is not deflated"
unzip -p pois.kmz doc.kml | cmp - igo.kml || fail "doc.kml is not the KML of mode d"
summary=$(ogrinfo -ro -al -so pois.kmz)
read_placemarks=$(awk -F": " '/^Feature Count: / { sum += $2 } END { print sum + 0 }' <<<"$summary")
[ "$read_placemarks" = "$placemarks" ] || fail "ogrinfo read $read_placemarks of $placemarks placemarks from pois.kmz"

# Through the KMZ and back: the same tables, the same document.
rows igo.db >rows-before
cp igo.kml before.kml
"$IGOCONV" e pois.kmz >encode.out || fail "mode e from pois.kmz failed"
rows igo.db >rows-after
diff -u rows-before rows-after || fail "d then e through pois.kmz changed the POI tables"

# Standard output and input.
"$IGOCONV" d - >stdout.kml || fail "mode d into - failed"
cmp stdout.kml before.kml || fail "mode d into - wrote another document"
"$IGOCONV" d - --db igo.db | "$IGOCONV" e - >encode.out || fail "mode d | mode e - failed"
rows igo.db >rows-piped
diff -u rows-before rows-piped || fail "d - | e - changed the POI tables"
"$IGOCONV" e - <pois.kmz >encode.out || fail "mode e - from a KMZ failed"
rows igo.db >rows-piped
diff -u rows-before rows-piped || fail "e - from a KMZ changed the POI tables"
"$IGOCONV" t && "$IGOCONV" t - >stdout.gpx || fail "mode t into - failed"
cmp stdout.gpx igo.gpx || fail "mode t into - wrote another document"
# A standard output that cannot take the document fails the run in one line.
if [ -w /dev/full ]; then
  for mode in d t; do
    status=0
    "$IGOCONV" $mode - >/dev/full 2>full.err || status=$?
    [ "$status" = 1 ] || fail "mode $mode into a full standard output: exit status $status"
    [ "$(cat full.err)" = "igoconv: cannot write standard output: No space left on device" ] ||
      fail "mode $mode into a full standard output said: $(cat full.err)"
  done
fi
echo "ok: $placemarks waypoints read by xmllint, gpsbabel and ogrinfo; KMZ read by ogrinfo, unzip and mode e"
