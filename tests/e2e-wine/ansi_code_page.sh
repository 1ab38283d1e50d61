#!/usr/bin/env bash
# Mode e of igoconv.exe takes a one-byte text from the system's ANSI code
# page: the byte 0xC0 is À under Windows-1252 and А (Cyrillic) under
# Windows-1251, and 0xE9 is é or й. Longer texts are UTF-8 whatever the code
# page.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<kml xmlns="http://earth.google.com/kml/2.0"><Folder><name>iGO POI</name>' \
  $'<Folder><name>\xC0</name>' \
  $'<Placemark><name>\xE9</name><description>Zoë</description>' \
  '<Point><coordinates>1,2,0</coordinates></Point></Placemark>' \
  '</Folder></Folder></kml>' >one-byte.kml

names() {
  rm -f igo.db
  "$SAMPLE" igo.db
  cp one-byte.kml igo.kml
  IGOCONV_WINE_LOCALE=$1 win e >/dev/null || fail "mode e failed under $1"
  "$LINUX" d || fail "Linux mode d failed"
  grep -o '<name>[^<]*</name>\|<description>[^<]*</description>' igo.kml | tail -n 3 | tr -d '\n'
}

expected='<name>À</name><name>é</name><description>Zoë</description>'
[ "$(names C.UTF-8)" = "$expected" ] || fail "Windows-1252: $(names C.UTF-8)"
expected='<name>А</name><name>й</name><description>Zoë</description>'
[ "$(names ru_RU.UTF-8)" = "$expected" ] || fail "Windows-1251: $(names ru_RU.UTF-8)"
echo "ok: one-byte texts follow the ANSI code page"
