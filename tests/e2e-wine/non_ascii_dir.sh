#!/usr/bin/env bash
# igoconv.exe works in a directory whose name is not ASCII: it opens igo.db
# there and writes the same files as in an ASCII directory.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

dir="Zoë Пётр 日本 😀"
mkdir plain "$dir"
"$SAMPLE" plain/igo.db
cp plain/igo.db "$dir/igo.db"
for mode in d t; do
  (cd plain && win $mode) || fail "mode $mode failed in an ASCII directory (exit status $?)"
  (cd "$dir" && win $mode) || fail "mode $mode failed in $dir (exit status $?)"
done
cmp plain/igo.kml "$dir/igo.kml" || fail "igo.kml differs in $dir"
cmp plain/igo.gpx "$dir/igo.gpx" || fail "igo.gpx differs in $dir"
(cd "$dir" && win e >encode.out) || fail "mode e failed in $dir"
(cd plain && win e >encode.out) || fail "mode e failed in an ASCII directory"
[ "$(sqlite3 "$dir/igo.db" 'select count(*) from WPOILABEL_V1')" = \
  "$(sqlite3 plain/igo.db 'select count(*) from WPOILABEL_V1')" ] || fail "mode e in $dir imported other POIs"
echo "ok: modes d, t and e in $dir"
