#!/usr/bin/env bash
# Under wine, mode d, then mode e, then mode d again on the sample database
# gives back the same igo.kml (CR LF and all), less the folders of groups
# without POIs, which mode e cannot bring back (see e2e/kml_roundtrip.sh).
# Mode e reads the CR LF document that mode d wrote.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

without_empty_folders() {
  tr -d '\r' <"$1" | awk '
    held == 2 && $0 == "  </Folder>" { held = 0; next }
    held == 2 { print first; print second; held = 0 }
    held == 1 { second = $0; held = 2; next }
    $0 == "  <Folder>" { first = $0; held = 1; next }
    { print }
    END { if (held >= 1) print first; if (held == 2) print second }
  ' | sed 's/$/\r/'
}

"$SAMPLE" igo.db
win d || fail "first mode d failed"
cp igo.kml first.kml
grep -q $'\r$' first.kml || fail "mode d wrote no CR LF"
win e >encode.out || fail "mode e failed: $(cat encode.out)"
win d || fail "second mode d failed"

without_empty_folders first.kml >expected.kml
[ "$(wc -l <expected.kml)" -lt "$(wc -l <first.kml)" ] ||
  fail "the sample has no group without POIs: the check lost its point"
[ "$(grep -c $'^    <Placemark>\r$' igo.kml)" -gt 0 ] || fail "no POI came back"
cmp expected.kml igo.kml || { diff -u expected.kml igo.kml | cat -A | head -20; fail "decode, encode, decode changed the document"; }
folders=$(grep -c $'^  <Folder>\r$' first.kml)
[ "$(grep -c $'^encoding .*\\.\\.\\.\r$' encode.out)" = "$folders" ] || fail "expected $folders encoding lines"
echo "ok: $(grep -c '<Placemark>' igo.kml) POIs came back"
