#!/usr/bin/env bash
# Mode d on the sample database: the KML is well-formed XML and GDAL reads
# every group as a layer with every placemark of it.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need xmllint
need ogrinfo

"$SAMPLE" igo.db
out=$("$IGOCONV" d)
[ -z "$out" ] || fail "mode d printed: $out"

xmllint --noout igo.kml || fail "igo.kml is not well-formed"

placemarks=$(grep -c '^    <Placemark>$' igo.kml)
folders=$(grep -c '^  <Folder>$' igo.kml)
[ "$placemarks" -gt 0 ] || fail "no placemarks written"
summary=$(ogrinfo -ro -al -so igo.kml)
read_layers=$(grep -c '^Layer name: ' <<<"$summary")
read_placemarks=$(awk -F": " '/^Feature Count: / { sum += $2 } END { print sum + 0 }' <<<"$summary")
[ "$read_layers" = "$folders" ] || fail "ogrinfo read $read_layers of $folders folders"
[ "$read_placemarks" = "$placemarks" ] || fail "ogrinfo read $read_placemarks of $placemarks placemarks"
grep -q '<name>Café &amp; Bäckerei</name>' igo.kml || fail "escaped non-ASCII group name missing"
echo "ok: $folders folders, $placemarks placemarks"
