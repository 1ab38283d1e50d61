#!/usr/bin/env bash
# Mode d, then mode e, then mode d again on the sample database gives back
# the same igo.kml, the folders of groups without POIs included (mode e keeps
# a stored group whose folder is still in the document), and mode e leaves
# both POI tables as they were, row for row.
#
# Then a document in the same shape, whose names hold & < > é and an emoji,
# comes back unchanged from mode e followed by mode d.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

"$SAMPLE" igo.db
"$IGOCONV" d || fail "first mode d failed"
cp igo.kml first.kml
dump() {
  sqlite3 igo.db "select 'g', ID, F1, F2, hex(HDR), hex(DATA) from WPOIGLOUP_V1 order by ID;
                  select 'p', ID, F1, F2, hex(HDR), hex(DATA) from WPOILABEL_V1 order by ID"
}
need sqlite3
dump >rows-before.txt
"$IGOCONV" e >encode.out || fail "mode e failed: $(cat encode.out)"
"$IGOCONV" d || fail "second mode d failed"
# A folder without POIs: its name line is followed by its close tag.
grep -A1 '^    <name>' first.kml | grep '^  </Folder>$' >/dev/null ||
  fail "the sample has no group without POIs: the check lost its point"
[ "$(grep -c '^    <Placemark>$' igo.kml)" -gt 0 ] || fail "no POI came back"
diff -u first.kml igo.kml || fail "decode, encode, decode changed the document"
dump >rows-after.txt
diff -u rows-before.txt rows-after.txt || fail "an unedited round trip changed rows"
folders=$(grep -c '^  <Folder>$' first.kml)
[ "$(grep -c '^encoding ' encode.out)" = "$folders" ] || fail "expected $folders encoding lines"
cat >igo.kml <<'KML'
<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://earth.google.com/kml/2.0">
<Folder>
<name>iGO POI</name>
  <Folder>
    <name>A &amp; B &lt;c&gt; é 😀</name>
    <Placemark>
      <name>x &lt; y &amp;&amp; y &gt; z</name>
      <description>Café 😀 &amp; &lt;b&gt;</description>
      <Point>
        <coordinates>-179.984375,89.984375,0</coordinates>
      </Point>
    </Placemark>
    <Placemark>
      <name>&amp;amp;</name>
      <description></description>
      <Point>
        <coordinates>0.015625,-0.015625,0</coordinates>
      </Point>
    </Placemark>
  </Folder>
  <Folder>
    <name>Zweite</name>
    <Placemark>
      <name>ö</name>
      <description>Ünterschrift</description>
      <Point>
        <coordinates>179.984375,-89.984375,0</coordinates>
      </Point>
    </Placemark>
  </Folder>
</Folder>
</kml>
KML
cp igo.kml names.kml
"$IGOCONV" e >/dev/null || fail "mode e failed on the names document"
"$IGOCONV" d || fail "mode d failed after the names document"
diff -u names.kml igo.kml || fail "names did not come back unchanged"
echo "ok: $(grep -c '^    <Placemark>$' igo.kml) POIs came back"
