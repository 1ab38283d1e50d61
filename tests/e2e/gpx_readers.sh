#!/usr/bin/env bash
# Mode t on the sample database: the GPX is valid against the GPX 1.0 schema
# and GDAL reads every track and track point of it.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need xmllint
need ogrinfo

"$SAMPLE" igo.db
out=$("$IGOCONV" t)
[ -z "$out" ] || fail "mode t printed: $out"

xmllint --noout --schema "$SOURCE/tests/data/gpx-1.0.xsd" igo.gpx ||
  fail "igo.gpx is not valid GPX 1.0"

points=$(grep -c '^<trkpt ' igo.gpx)
tracks=$(grep -c '^<trk>$' igo.gpx)
[ "$points" -gt 0 ] || fail "no track points written"
read_points=$(ogrinfo -ro -so igo.gpx track_points | sed -n 's/^Feature Count: //p')
read_tracks=$(ogrinfo -ro -so igo.gpx tracks | sed -n 's/^Feature Count: //p')
[ "$read_points" = "$points" ] || fail "ogrinfo read $read_points of $points track points"
[ "$read_tracks" = "$tracks" ] || fail "ogrinfo read $read_tracks of $tracks tracks"
echo "ok: $tracks tracks, $points points"
