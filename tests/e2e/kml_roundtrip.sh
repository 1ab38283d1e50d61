#!/usr/bin/env bash
# Mode d, then mode e, then mode d again on the sample database gives back
# the same igo.kml, less the folders of groups without POIs: mode e makes a
# group only for a folder that holds a placemark, so such folders cannot come
# back. Mode d writes a fixed shape, a folder without POIs being exactly the
# three lines "  <Folder>", its name line and "  </Folder>", so they are cut
# from the first document by that pattern. The sample's coordinates are
# multiples of 1/64 degree, which single precision keeps exactly.
#
# Then a document in the same shape, whose names hold & < > é and an emoji,
# comes back unchanged from mode e followed by mode d.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

without_empty_folders() {
  awk '
    held == 2 && $0 == "  </Folder>" { held = 0; next }
    held == 2 { print first; print second; held = 0 }
    held == 1 { second = $0; held = 2; next }
    $0 == "  <Folder>" { first = $0; held = 1; next }
    { print }
    END { if (held >= 1) print first; if (held == 2) print second }
  ' "$1"
}

"$SAMPLE" igo.db
"$IGOCONV" d || fail "first mode d failed"
cp igo.kml first.kml
"$IGOCONV" e >encode.out || fail "mode e failed: $(cat encode.out)"
"$IGOCONV" d || fail "second mode d failed"

without_empty_folders first.kml >expected.kml
[ "$(wc -l <expected.kml)" -lt "$(wc -l <first.kml)" ] ||
  fail "the sample has no group without POIs: the check lost its point"
[ "$(grep -c '^    <Placemark>$' igo.kml)" -gt 0 ] || fail "no POI came back"
diff -u expected.kml igo.kml || fail "decode, encode, decode changed the document"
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
