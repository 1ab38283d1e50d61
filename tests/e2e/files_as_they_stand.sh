#!/usr/bin/env bash
# Files as they stand: an igo.kml that is there but cannot be read is an
# error, never a reason to read igo.kmz; an output that is a symbolic link
# writes the file it points to and stays a link; a read-only output is
# refused and left as it was; a FIFO named as FILE is written directly.
# Standard input is read within the document limit, also when it never
# ends, and file names in messages stay one line.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

"$SAMPLE" igo.db >/dev/null
"$IGOCONV" d plain.kml 2>/dev/null || fail "mode d into a plain file failed"
cp igo.db before.db

# --- a dangling igo.kml beside a stale igo.kmz
mkdir dangling && cp igo.db dangling/ && (
  cd dangling
  "$IGOCONV" d igo.kmz 2>/dev/null
  ln -s missing.kml igo.kml
  cp igo.kmz kmz.before
  status=0
  "$IGOCONV" e >out.txt 2>err.txt || status=$?
  [ "$status" = 1 ] || fail "a dangling igo.kml: exit status $status"
  grep -q "Unable to open igo.kml" out.txt || fail "a dangling igo.kml: $(cat out.txt)"
  grep -q "igo.kml.*symbolic link to a file that does not exist" err.txt ||
    fail "a dangling igo.kml: $(cat err.txt)"
  cmp -s igo.db ../igo.db || fail "a dangling igo.kml: igo.db changed"
  cmp -s igo.kmz kmz.before || fail "a dangling igo.kml: igo.kmz changed"
)

# --- an output that is a symbolic link
mkdir -p linked/target && cp igo.db linked/ && (
  cd linked
  echo old > target/pois.kml
  ln -s target/pois.kml out.kml
  "$IGOCONV" d out.kml 2>/dev/null || fail "mode d through a link failed"
  [ -L out.kml ] || fail "the link out.kml was replaced"
  [ "$(readlink out.kml)" = target/pois.kml ] || fail "the link out.kml points elsewhere"
  cmp -s target/pois.kml ../plain.kml || fail "the linked file is not what mode d writes"
  # A chain of links, the last one dangling: the file at its end is made.
  ln -s chain2 chain1.gpx
  ln -s target/made.gpx chain2
  "$IGOCONV" t chain1.gpx 2>/dev/null || fail "mode t through a chain of links failed"
  [ -L chain1.gpx ] && [ -L chain2 ] && [ -f target/made.gpx ] ||
    fail "the chain of links was not kept, or its file not made"
)

# --- read-only outputs are refused and left as they are
mkdir readonly && cp igo.db readonly/ && (
  cd readonly
  echo "keep me" > igo.kml
  echo "keep me too" > igo.gpx
  chmod 0444 igo.kml igo.gpx
  for run in "d:igo.kml" "t:igo.gpx"; do
    mode=${run%%:*}
    file=$(echo "$run" | cut -d: -f2)
    status=0
    "$IGOCONV" "$mode" >out.txt 2>err.txt || status=$?
    [ "$status" = 1 ] || fail "a read-only $file: exit status $status"
    [ "$(cat err.txt)" = "igoconv: $file is read-only: it is left as it was" ] ||
      fail "a read-only $file: $(cat err.txt)"
  done
  [ "$(cat igo.kml)" = "keep me" ] && [ "$(cat igo.gpx)" = "keep me too" ] ||
    fail "a read-only output was changed"
  [ "$(stat -c %a igo.kml)" = 444 ] || fail "the mode of igo.kml changed"
  cmp -s igo.db ../igo.db || fail "igo.db changed"
  # (Whole outputs are matched: with pipefail, "grep -q" leaving early can
  # fail the writer of a pipe.)
  case "$(ls)" in *tmp*) fail "a temporary file was left behind" ;; esac
  true
)

# --- a FIFO as FILE is written directly
mkdir fifo && cp igo.db fifo/ && (
  cd fifo
  mkfifo pipe.kml
  cat pipe.kml > received.kml &
  reader=$!
  "$IGOCONV" d pipe.kml 2>/dev/null || fail "mode d into a FIFO failed"
  wait "$reader"
  [ -p pipe.kml ] || fail "the FIFO was replaced"
  cmp -s received.kml ../plain.kml || fail "the FIFO did not receive what mode d writes"
  ln -s /dev/null null.gpx
  "$IGOCONV" t null.gpx 2>/dev/null || fail "mode t into /dev/null failed"
  [ -c /dev/null ] && [ -L null.gpx ] || fail "/dev/null or the link to it was replaced"
)

# --- messages: a file name holding a line break stays on one line, bytes
# that are not UTF-8 are shown as escapes, the database as it was given
status=0
"$IGOCONV" e $'no\nsuch\xff.kml' >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "a missing file with a line break: exit status $status"
[ "$(wc -l < err.txt)" = 1 ] || fail "the message is not one line: $(cat err.txt)"
grep -qF 'no\nsuch\xFF.kml' err.txt || fail "the name is not escaped: $(cat err.txt)"
[ "$(wc -l < out.txt)" = 0 ] || fail "the standard output is not one line: $(cat out.txt)"
cp igo.db ./:memory:
"$IGOCONV" e plain.kml --db :memory: >/dev/null 2>err.txt || fail "an import into :memory: failed"
grep -q "^igoconv: :memory:: POIs:" err.txt || fail "the database is not named as given: $(cat err.txt)"

# --- standard input
"$IGOCONV" e - < plain.kml >/dev/null 2>err.txt || fail "an import from standard input failed"
grep -q "^igoconv: igo.db: POIs: .* 0 added, 0 deleted" err.txt ||
  fail "standard input did not import the document: $(cat err.txt)"
# A file as standard input is read where it stands, not copied: it needs no
# temporary folder, which a pipe still does; its size is held against the
# document limit as a copy's would be.
cp igo.db before.db
TMPDIR=/nonexistent "$IGOCONV" e - < plain.kml >/dev/null 2>err.txt ||
  fail "a file as standard input was copied: $(cat err.txt)"
status=0
cat plain.kml | TMPDIR=/nonexistent "$IGOCONV" e - >/dev/null 2>err.txt || status=$?
[ "$status" = 1 ] && grep -q "^igoconv: cannot read standard input: cannot make a temporary file" err.txt ||
  fail "a pipe as standard input was not copied: $(cat err.txt)"
status=0
IGOCONV_TEST_DOCUMENT_LIMIT=16 "$IGOCONV" e - < plain.kml >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] && [ "$(cat out.txt)" = "Parser error: Document larger than 4 GiB" ] ||
  fail "a file as standard input beyond the limit: $(cat out.txt) $(cat err.txt)"
cmp -s before.db igo.db || fail "a file as standard input beyond the limit changed the database"
# An input that never ends is refused as it passes the document limit (set
# low for the test), within a memory limit that holding it would break.
cp igo.db endless.db
limit=""
case "$(ldd "$IGOCONV" 2>/dev/null)" in
  *libasan*) ;;  # the address sanitizer needs more address space
  *) limit="ulimit -v 65536;" ;;
esac
status=0
bash -c "$limit IGOCONV_TEST_DOCUMENT_LIMIT=33554432 exec \"$IGOCONV\" e - --db endless.db" \
  < <(yes '<a>') >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "an endless standard input: exit status $status ($(cat err.txt))"
[ "$(cat out.txt)" = "Parser error: Document larger than 4 GiB" ] ||
  fail "an endless standard input: $(cat out.txt)"
[ "$(cat err.txt)" = "igoconv: standard input: Document larger than 4 GiB; the database is left as it was" ] ||
  fail "an endless standard input: $(cat err.txt)"
cmp -s endless.db igo.db || fail "an endless standard input changed the database"
echo "files_as_they_stand: all checks passed"
