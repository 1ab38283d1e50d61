#!/usr/bin/env bash
# Mode e of igoconv.exe writes the same rows as the Linux program for the same
# KML, the random value of each record (bytes 5 to 8 of DATA) aside: the
# sample's own document, a document whose names need more than ASCII, and the
# files of two map tools, each read in LF and in CR LF form.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

"$SAMPLE" sample.db
mkdir sample && cp sample.db sample/igo.db && (cd sample && "$LINUX" d)
cp sample/igo.kml sample.kml
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<kml xmlns="http://earth.google.com/kml/2.0"><Folder><name>iGO POI</name>' \
  '<Folder><name>Café &amp; Bäckerei 😀 Пётр</name>' \
  '<Placemark><name>é</name><description>Ünterschrift 日本</description>' \
  '<Point><coordinates>19.5,47.25,0</coordinates></Point></Placemark>' \
  '<Placemark><name>x</name><description></description>' \
  '<Point><coordinates>-0.015625,0.015625,0</coordinates></Point></Placemark>' \
  '</Folder></Folder></kml>' >names.kml
cp "$SOURCE/tests/data/waypoints-gpsbabel.kml" "$SOURCE/tests/data/waypoints-ogr2ogr.kml" .

checked=0
for kml in sample.kml names.kml waypoints-gpsbabel.kml waypoints-ogr2ogr.kml; do
  crlf "$kml" >"${kml%.kml}-crlf.kml"
  for form in "$kml" "${kml%.kml}-crlf.kml"; do
    rm -rf linux windows
    mkdir linux windows
    cp sample.db linux/igo.db
    cp sample.db windows/igo.db
    cp "$form" linux/igo.kml
    cp "$form" windows/igo.kml
    (cd linux && "$LINUX" e >encode.out) || fail "Linux mode e failed on $form"
    (cd windows && win e >encode.out) || fail "igoconv.exe mode e failed on $form"
    crlf linux/encode.out | cmp - windows/encode.out || fail "standard output differs on $form"
    rows linux/igo.db >linux.rows
    rows windows/igo.db >windows.rows
    [ "$(grep -c '^P' linux.rows)" -gt 0 ] || fail "no POI imported from $form"
    diff -u linux.rows windows.rows || fail "rows differ for $form"
    checked=$((checked + $(grep -c '^P' linux.rows)))
  done
done
echo "ok: $checked POI rows equal"
