#!/usr/bin/env bash
# Round trips of mode d's KML through GDAL's KML and LIBKML drivers, which
# rename folders (spaces and other characters as "_"; a second folder of one
# name as "<name> (#2)"): the import takes each renamed folder for its group,
# so every POI row stays byte for byte, the hidden and deleted ones included,
# and the groups keep their rows with the names the tool gave them.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need ogr2ogr
need sqlite3

"$SAMPLE" igo.db
# A second group named "Restaurants", added beside the first.
cat >more.kml <<'KML'
<kml><Document>
<Folder><name>Restaurants</name><Placemark><name>Neu A</name><Point><coordinates>19.1,47.1</coordinates></Point></Placemark></Folder>
<Folder><name>Restaurants</name><Placemark><name>Neu B</name><Point><coordinates>19.2,47.2</coordinates></Point></Placemark></Folder>
</Document></kml>
KML
"$IGOCONV" e --add more.kml >/dev/null 2>err.txt || fail "--add refused: $(cat err.txt)"
grep -q ': POIs: 2 added, 0 already there; groups: 1 added$' err.txt ||
  fail "--add said $(cat err.txt)"
cp igo.db before.db

labels() { sqlite3 "$1" "select ID, F1, F2, hex(HDR), hex(DATA) from WPOILABEL_V1 order by ID"; }
group_ids() { sqlite3 "$1" "select ID, F2, hex(HDR) from WPOIGLOUP_V1 order by ID"; }
hidden_before=$("$IGOCONV" d 2>&1 >/dev/null | grep -o '[0-9]* hidden POI' || true)
[ -n "$hidden_before" ] || fail "the sample database holds no hidden POI"

for driver in KML LIBKML; do
  cp before.db igo.db
  "$IGOCONV" d 2>/dev/null
  rm -f "$driver.kml"
  ogr2ogr -f "$driver" "$driver.kml" igo.kml 2>/dev/null
  "$IGOCONV" e "$driver.kml" >/dev/null 2>err.txt || fail "$driver refused: $(cat err.txt)"
  grep -q ': POIs: 11 kept, 2 kept hidden or deleted, 0 changed, 0 added, 0 deleted; groups: 6 kept (.* renamed), 0 added, 0 deleted$' err.txt ||
    fail "$driver round trip: $(cat err.txt)"
  [ "$(labels igo.db)" = "$(labels before.db)" ] || fail "$driver round trip changed POI rows"
  [ "$(group_ids igo.db)" = "$(group_ids before.db)" ] || fail "$driver round trip changed group rows"
  hidden_after=$("$IGOCONV" d 2>&1 >/dev/null | grep -o '[0-9]* hidden POI' || true)
  [ "$hidden_after" = "$hidden_before" ] || fail "$driver round trip lost hidden POIs"
  echo "ok: through ogr2ogr -f $driver: $(cat err.txt)"
done
