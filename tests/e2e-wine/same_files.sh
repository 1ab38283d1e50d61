#!/usr/bin/env bash
# On the same sample igo.db, igoconv.exe writes igo.kml and igo.gpx equal to
# those of the Linux program with every LF turned into CR LF, and leaves the
# database as the Linux program does.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

sample_pair
for mode in d t; do
  (cd linux && "$LINUX" $mode) || fail "Linux mode $mode failed"
  (cd windows && win $mode) || fail "igoconv.exe mode $mode failed"
done
[ "$(grep -c '<Placemark>' linux/igo.kml)" -gt 0 ] || fail "the sample has no POI"
[ "$(grep -c '<trkpt' linux/igo.gpx)" -gt 0 ] || fail "the sample has no track point"
for file in igo.kml igo.gpx; do
  crlf linux/$file | cmp - windows/$file || fail "$file differs from the Linux file in CR LF form"
done
cmp linux/igo.db windows/igo.db || fail "igo.db differs after modes d and t"
[ -z "$(ls windows | grep -v '^igo\.\(db\|kml\|gpx\)$')" ] || fail "files left behind: $(ls windows)"

# Usage text and exit statuses, with the console's CR LF line ends.
status=0
(cd windows && win x >usage.out) || status=$?
[ "$status" = 1 ] || fail "usage: exit status $status"
"$LINUX" x >linux-usage.out || true
# The same text after the program name, whose form is the system's.
crlf linux-usage.out | head -c -1 | sed 1d >expected-tail.out
sed 1d windows/usage.out | cmp - expected-tail.out || fail "usage text: $(cat -A windows/usage.out)"
head -n 1 windows/usage.out | grep -q 'igoconv.exe \[d|e|t\]'$'\r$' || fail "usage line: $(head -n 1 windows/usage.out | cat -A)"
echo "ok: igo.kml ($(wc -l <linux/igo.kml) lines) and igo.gpx ($(wc -l <linux/igo.gpx) lines) equal"
