#!/usr/bin/env bash
# Mode e of igoconv.exe reads a KMZ archive (igo.kmz, its document deflated)
# and documents in other encodings than UTF-8, and stores the same rows as
# the Linux program, the random values aside.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
command -v zip >/dev/null || fail "zip is not installed"

"$SAMPLE" sample.db
document() {  # $1: the encoding declared, then the folder's and the POI's names
  printf '%s\n' "<?xml version=\"1.0\" encoding=\"$1\"?>" \
    '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>x</name>' \
    "<Folder><name>$2</name><Placemark><name>$3</name>" \
    '<Point><coordinates>19.5,47.25,0</coordinates></Point></Placemark></Folder>' \
    '</Document></kml>'
}
mkdir inputs
document UTF-8 'Café Пётр' 'Zoë 日本' >inputs/doc.kml
(cd inputs && zip -q -9 ../archive.kmz doc.kml)
document windows-1251 'Пётр' 'Жук' | iconv -f UTF-8 -t WINDOWS-1251 >inputs/cp1251.kml
document KOI8-R 'Пётр' 'Жук' | iconv -f UTF-8 -t KOI8-R >inputs/koi8.kml
document ISO-8859-15 'Café €' 'Zoë' | iconv -f UTF-8 -t ISO-8859-15 >inputs/latin9.kml
{ printf '\xFF\xFE'; document UTF-16 'Café 😀' 'Zoë' | iconv -f UTF-8 -t UTF-16LE; } >inputs/utf16.kml

for input in archive.kmz inputs/cp1251.kml inputs/koi8.kml inputs/latin9.kml inputs/utf16.kml; do
  rm -rf linux windows
  mkdir linux windows
  cp sample.db linux/igo.db
  cp sample.db windows/igo.db
  name=igo.kml
  [ "${input##*.}" = kmz ] && name=igo.kmz
  cp "$input" "linux/$name"
  cp "$input" "windows/$name"
  (cd linux && "$LINUX" e >encode.out 2>encode.err) || fail "Linux mode e failed on $input"
  (cd windows && win e >encode.out 2>encode.err) ||
    fail "igoconv.exe mode e failed on $input: $(cat windows/encode.err)"
  crlf linux/encode.out | cmp - windows/encode.out || fail "standard output differs on $input"
  rows linux/igo.db >linux.rows
  rows windows/igo.db >windows.rows
  [ "$(grep -c '^P' linux.rows)" = 1 ] || fail "not one POI imported from $input"
  diff -u linux.rows windows.rows || fail "rows differ for $input"
done
echo "ok: a KMZ archive and four encodings give the same rows"
