#!/usr/bin/env bash
# Under wine, mode d, then mode e, then mode d again on the sample database
# gives back the same igo.kml (CR LF and all), the folders of groups without
# POIs included, and mode e leaves both POI tables as they were, row for row
# (see e2e/kml_roundtrip.sh). Mode e reads the CR LF document that mode d
# wrote.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

"$SAMPLE" igo.db
win d || fail "first mode d failed"
cp igo.kml first.kml
grep -q $'\r$' first.kml || fail "mode d wrote no CR LF"
dump() {
  sqlite3 igo.db "select 'g', ID, F1, F2, hex(HDR), hex(DATA) from WPOIGLOUP_V1 order by ID;
                  select 'p', ID, F1, F2, hex(HDR), hex(DATA) from WPOILABEL_V1 order by ID"
}
dump >rows-before.txt
win e >encode.out || fail "mode e failed: $(cat encode.out)"
dump >rows-after.txt
diff -u rows-before.txt rows-after.txt || fail "an unedited round trip changed rows"
win d || fail "second mode d failed"
# A folder without POIs: its name line is followed by its close tag.
tr -d '\r' <first.kml | grep -A1 '^    <name>' | grep '^  </Folder>$' >/dev/null ||
  fail "the sample has no group without POIs: the check lost its point"
[ "$(grep -c $'^    <Placemark>\r$' igo.kml)" -gt 0 ] || fail "no POI came back"
cmp first.kml igo.kml || { diff -u first.kml igo.kml | cat -A | head -20; fail "decode, encode, decode changed the document"; }
folders=$(grep -c $'^  <Folder>\r$' first.kml)
[ "$(grep -c $'^encoding .*\\.\\.\\.\r$' encode.out)" = "$folders" ] || fail "expected $folders encoding lines"
echo "ok: $(grep -c '<Placemark>' igo.kml) POIs came back"
