#!/usr/bin/env bash
# Files named on the command line beyond the ANSI code page (Windows-1252
# here): Cyrillic and CJK names of the output, the input and the database
# reach igoconv.exe whole, and it writes and reads the same files as the
# Linux program. Also --version, --help, a wrong argument, and - for the
# standard streams.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

sample_pair
cyrillic="Избранное"
cjk="收藏地点"
database="База 日本.db"
for dir in linux windows; do mv "$dir/igo.db" "$dir/$database"; done
run_both() {
  (cd linux && "$LINUX" "$@") || fail "Linux: $* failed"
  (cd windows && win "$@") || fail "igoconv.exe: $* failed (exit status $?)"
}

run_both d "$cyrillic.kml" --db "$database"
run_both d --db "$database" "$cjk.gpx"
run_both d "$cjk.kmz" --db "$database"
run_both t "$cyrillic.gpx" --db "$database"
for file in "$cyrillic.kml" "$cjk.gpx" "$cyrillic.gpx"; do
  [ -s "linux/$file" ] || fail "the Linux program wrote no $file"
  crlf "linux/$file" | cmp - "windows/$file" || fail "$file differs from the Linux file in CR LF form"
done
# The KML inside the archive is bytes, not text: LF line ends on both.
unzip -p "windows/$cjk.kmz" doc.kml | cmp - "linux/$cyrillic.kml" ||
  fail "doc.kml in $cjk.kmz is not the KML of the Linux program"
[ -z "$(ls windows | grep -v "^\($cyrillic\|$cjk\|База 日本\)\.")" ] ||
  fail "other files in the directory: $(ls windows)"

# Imports from the named files into the named database: the same rows.
for file in "$cyrillic.kml" "$cjk.kmz"; do
  run_both e "$file" --db "$database" >/dev/null
  rows "linux/$database" >linux.rows
  rows "windows/$database" >windows.rows
  [ -s linux.rows ] || fail "no rows after importing $file"
  cmp linux.rows windows.rows || fail "the rows imported from $file differ"
done

# Standard output and input.
(cd windows && win d - --db "$database" >../stdout.kml && win d file.kml --db "$database") ||
  fail "igoconv.exe d - failed"
cmp stdout.kml windows/file.kml || fail "d - wrote another document"
(cd windows && win e - --db "$database" <"../linux/$cjk.kmz" >encode.out) || fail "igoconv.exe e - failed"
rows "windows/$database" | cmp - linux.rows || fail "e - from a KMZ imported other rows"

# A missing named file touches nothing and is named as given.
before=$(ls -l --full-time windows)
status=0
(cd windows && win e "нет $cjk.kml" --db "$database" >../missing.out 2>../missing.err) || status=$?
[ "$status" = 1 ] || fail "a missing input: exit status $status"
grep -q "^igoconv: cannot open нет $cjk.kml: No such file or directory" missing.err ||
  fail "a missing input: $(cat missing.err)"
[ "$(ls -l --full-time windows)" = "$before" ] || fail "a missing input changed the directory"

# --version, --help, a wrong argument.
[ "$(cd windows && win --version)" = "$("$LINUX" --version | sed 's/$/\r/')" ] ||
  fail "--version: $(cd windows && win --version | cat -A)"
(cd windows && win --help) | cmp - <("$LINUX" --help | sed 's/$/\r/') || fail "--help differs"
status=0
(cd windows && win t "$cyrillic.kml" 2>../wrong.err) || status=$?
[ "$status" = 1 ] || fail "t into .kml: exit status $status"
grep -q "^igoconv: $cyrillic.kml: mode t writes .gpx files only" wrong.err ||
  fail "t into .kml: $(cat wrong.err)"
echo "ok: $cyrillic.kml, $cjk.gpx, $cjk.kmz, $cyrillic.gpx and $database as on Linux"
