#!/usr/bin/env bash
# Modes d, e and t on 1,000,000 POIs in 1,000 groups (and 100 tracks of 3,600
# points), or on another number of POIs with groups and tracks in the same
# proportion, each beside its floor: what the work itself costs with standard
# tools, measured in the same run on the same files. Three runs each; the
# table shows the medians of wall time and peak memory (maximum resident set
# size from /usr/bin/time -v), the ratio program / floor, the bound on the
# peak and whether the ratio and the peak hold their limits.
#
# Floors:
#   d: sqlite3 reads every POI's DATA; dd writes as many bytes as igo.kml
#      has; seq -f %.6f prints two numbers per POI to a file.
#   e: xmllint --noout --stream reads igo.kml; the sqlite3 shell replaces both
#      POI tables in one transaction (DROP, CREATE, INSERT ... SELECT from
#      generate_series of blobs of each table's average DATA size).
#   t: sqlite3 reads every track's DATA; dd writes as many bytes as igo.gpx
#      has; seq -f %.8f prints two numbers per track point to a file.
# A floor's time is the sum of its steps, its peak the largest of theirs.
#
# Limits: d and e at most 1.0x their floors (t has none). Peaks: d at most
# twice the POIs' DATA + 32 MiB; e at most the size of igo.kml + 32 MiB on
# the database that wrote it (every POI of the document matches one stored),
# and "e-empty", the same document into a database whose POI tables are
# empty, at most 0.6 x igo.kml + 32 MiB. "e-add" adds a collection of 1,000
# new POIs in 10 folders (e --add) to the whole database: its floor is mode d
# on the same database (both read every stored row once), limit 1.0x, peak
# within e's bound. "e-link" imports the same igo.kml behind a NetworkLink of
# a KMZ archive (as GDAL's LIBKML driver writes one) into the database that
# wrote it: its floor is mode e on igo.kml itself, limit 1.5x (the entry is
# inflated, and the link's document names a folder around the groups, which
# the update matches as renamed), peak within e's bound.
#
#   bash bench/bench_floors.sh            (builds into build/; 1M POIs)
#   bash bench/bench_floors.sh 10M        (10,000,000 POIs, about 2.5 GB of KML)
#   IGOCONV=/path/to/igoconv bash bench/bench_floors.sh   (another binary)
#   MODES="d t" bash bench/bench_floors.sh                 (some modes; e needs d)
#
# Not part of the test suite: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}
modes=" ${MODES:-d e t} "
size=${1:-1M}
case $size in
  *M) pois=$((${size%M} * 1000000)) ;;
  *k) pois=$((${size%k} * 1000)) ;;
  *) pois=$size ;;
esac
if ! [[ $pois =~ ^[0-9]+$ ]] || [ "$pois" -lt 1000 ]; then
  echo "usage: bench_floors.sh [POIS]   (a count of at least 1000, or 1M, 10M, 500k)" >&2
  exit 2
fi
groups=$((pois / 1000))
tracks=$(((pois + 9999) / 10000))
out=bench/out
mkdir -p "$out"
if [ -z "${IGOCONV:-}" ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j2 >/dev/null
  IGOCONV=$root/build/igoconv
fi
IGOCONV=$(realpath "$IGOCONV")
sample=$root/build/igoconv-sample
[ -x "$sample" ] || sample=$(dirname "$IGOCONV")/igoconv-sample

if [ "$pois" = 1000000 ]; then
  db="$out/bench-1m.db"
else
  db="$out/bench-$pois.db"
fi
if [ ! -f "$db" ]; then
  echo "generating $db"
  "$sample" --pois "$pois" --groups "$groups" --tracks "$tracks" "$db"
fi
db=$(realpath "$db")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one command; appends "<seconds> <KiB>" to the file $1.
measure() {
  local into=$1
  shift
  sync  # no dirty pages of an earlier step slow this one down
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  cat "$work/time" >>"$into"
}

# Sums the seconds and takes the largest KiB of the lines in $1 and appends
# them to $2 as one line.
combine() {
  awk '{ s += $1; if ($2 > m) m = $2 } END { printf "%.2f %d\n", s, m }' "$1" >>"$2"
}

median() {  # column $2 of file $1
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

rows=()
failed=0
report() {  # mode, program file, floor file, peak bound in KiB (or -), ratio limit (or -)
  local mode=$1 program=$2 floor=$3 bound=$4 limit=${5:--}
  local pw pm fw fm
  pw=$(median "$program" 1)
  pm=$(median "$program" 2)
  fw=$(median "$floor" 1)
  fm=$(median "$floor" 2)
  local row
  row=$(awk -v m="$mode" -v pw="$pw" -v pm="$pm" -v fw="$fw" -v fm="$fm" -v b="$bound" -v l="$limit" 'BEGIN {
    bound = b == "-" ? "-" : sprintf("%.0f", b / 1024)
    ratio = fw > 0 ? pw / fw : 0
    verdict = "holds"
    if (l != "-" && ratio > l + 0) verdict = "slow"
    if (b != "-" && pm > b + 0) verdict = (verdict == "holds" ? "" : verdict ",") "memory"
    if (verdict != "holds") verdict = "OVER: " verdict
    printf "%-7s %8.2f %8.2f %6.2fx %6s %10.0f %10.0f %10s  %s", m, pw, fw, ratio, (l == "-" ? "-" : sprintf("%.2fx", l)), pm / 1024, fm / 1024, bound, verdict
  }')
  [[ $row == *OVER* ]] && failed=1
  rows+=("$row")
}

wants() { [[ $modes == *" $1 "* ]]; }

# ---- mode d
if wants d || wants e; then
: >"$work/d.prog"
: >"$work/d.floor"
for run in $(seq "$runs"); do
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$db" "$work/run/igo.db"
  (cd "$work/run" && measure "$work/d.prog" "$IGOCONV" d)
  kml_bytes=$(stat -c %s "$work/run/igo.kml")
  cp "$work/run/igo.kml" "$work/igo.kml"
  rm -f "$work/run/igo.kml"
  : >"$work/steps"
  measure "$work/steps" sqlite3 "$work/run/igo.db" "SELECT DATA FROM WPOILABEL_V1"
  measure "$work/steps" dd if=/dev/zero of="$work/run/floor.out" bs=1M iflag=count_bytes \
    count="$kml_bytes"
  rm -f "$work/run/floor.out"
  measure "$work/steps" sh -c "seq -f %.6f 1 $((2 * pois)) >'$work/run/floor.out'"
  rm -f "$work/run/floor.out"
  combine "$work/steps" "$work/d.floor"
done
poi_bytes=$(sqlite3 "$db" "SELECT sum(length(DATA)) FROM WPOILABEL_V1")
wants d && report d "$work/d.prog" "$work/d.floor" $((2 * poi_bytes / 1024 + 32 * 1024)) 1.0
fi

# ---- mode e, on the igo.kml that mode d wrote
if wants e; then
group_count=$(sqlite3 "$db" "SELECT count(*) FROM WPOIGLOUP_V1")
group_size=$(sqlite3 "$db" "SELECT CAST(avg(length(DATA)) AS INTEGER) FROM WPOIGLOUP_V1")
label_count=$(sqlite3 "$db" "SELECT count(*) FROM WPOILABEL_V1")
label_size=$(sqlite3 "$db" "SELECT CAST(avg(length(DATA)) AS INTEGER) FROM WPOILABEL_V1")
create="( ID INTEGER NOT NULL, F1 INTEGER, F2 INTEGER, HDR BLOB, DATA BLOB"
cat >"$work/replace.sql" <<EOF
PRAGMA synchronous = on;
BEGIN;
DROP TABLE WPOIGLOUP_V1;
CREATE TABLE WPOIGLOUP_V1$create, CONSTRAINT WPOIGLOUP_V1_PK PRIMARY KEY (ID) );
INSERT INTO WPOIGLOUP_V1 (F1, F2, HDR, DATA)
  SELECT 0, 0, NULL, zeroblob($group_size) FROM generate_series(1, $group_count);
DROP TABLE WPOILABEL_V1;
CREATE TABLE WPOILABEL_V1$create, CONSTRAINT WPOILABEL_V1_PK PRIMARY KEY (ID) );
INSERT INTO WPOILABEL_V1 (F1, F2, HDR, DATA)
  SELECT value % $group_count, 0, NULL, zeroblob($label_size) FROM generate_series(1, $label_count);
COMMIT;
EOF
: >"$work/e.prog"
: >"$work/e-empty.prog"
: >"$work/e-add.prog"
: >"$work/e-link.prog"
python3 - "$work/igo.kml" "$work/linked.kmz" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("doc.kml", "<kml><Document><name>Linked</name><NetworkLink><name>Alle</name>"
                     "<Link><href>layers/igo.kml</href></Link></NetworkLink></Document></kml>")
    archive.write(sys.argv[1], "layers/igo.kml")
PY
awk 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document><name>Sammlung</name>"
  for (f = 0; f < 10; f++) {
    printf "<Folder><name>Sammlung %d</name>\n", f
    for (p = 0; p < 100; p++)
      printf "<Placemark><name>Neu %d-%d</name><Point><coordinates>%.6f,%.6f</coordinates></Point></Placemark>\n", f, p, 16 + f / 10 + p / 1000, 47 + p / 1000
    print "</Folder>"
  }
  print "</Document></kml>"
}' >"$work/collection.kml"
: >"$work/e.floor"
cp "$db" "$work/empty.db"
sqlite3 "$work/empty.db" "DELETE FROM WPOILABEL_V1; DELETE FROM WPOIGLOUP_V1; VACUUM;"
for run in $(seq "$runs"); do
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$work/empty.db" "$work/run/igo.db"
  cp "$work/igo.kml" "$work/run/igo.kml"
  (cd "$work/run" && measure "$work/e-empty.prog" "$IGOCONV" e)
  cp "$db" "$work/run/igo.db"
  (cd "$work/run" && measure "$work/e.prog" "$IGOCONV" e)
  cp "$db" "$work/run/igo.db"
  (cd "$work/run" && measure "$work/e-add.prog" "$IGOCONV" e --add "$work/collection.kml")
  cp "$db" "$work/run/igo.db"
  (cd "$work/run" && measure "$work/e-link.prog" "$IGOCONV" e "$work/linked.kmz")
  cp "$db" "$work/run/igo.db"
  : >"$work/steps"
  measure "$work/steps" xmllint --noout --stream "$work/run/igo.kml"
  measure "$work/steps" sqlite3 "$work/run/igo.db" ".read $work/replace.sql"
  combine "$work/steps" "$work/e.floor"
done
kml_bytes=$(stat -c %s "$work/igo.kml")
report e "$work/e.prog" "$work/e.floor" $((kml_bytes / 1024 + 32 * 1024)) 1.0
report e-empty "$work/e-empty.prog" "$work/e.floor" $((6 * kml_bytes / 10240 + 32 * 1024)) 1.0
report e-add "$work/e-add.prog" "$work/d.prog" $((kml_bytes / 1024 + 32 * 1024)) 1.0
report e-link "$work/e-link.prog" "$work/e.prog" $((kml_bytes / 1024 + 32 * 1024)) 1.5
fi

# ---- mode t
if wants t; then
points=$(sqlite3 "$db" "SELECT coalesce(sum(length(DATA)), 0) / 12 FROM TRACKS_V1")
: >"$work/t.prog"
: >"$work/t.floor"
for run in $(seq "$runs"); do
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$db" "$work/run/igo.db"
  (cd "$work/run" && measure "$work/t.prog" "$IGOCONV" t)
  gpx_bytes=$(stat -c %s "$work/run/igo.gpx")
  rm -f "$work/run/igo.gpx"
  : >"$work/steps"
  measure "$work/steps" sqlite3 "$work/run/igo.db" "SELECT DATA FROM TRACKS_V1"
  measure "$work/steps" dd if=/dev/zero of="$work/run/floor.out" bs=1M iflag=count_bytes \
    count="$gpx_bytes"
  rm -f "$work/run/floor.out"
  measure "$work/steps" sh -c "seq -f %.8f 1 $((2 * points)) >'$work/run/floor.out'"
  rm -f "$work/run/floor.out"
  combine "$work/steps" "$work/t.floor"
done
report t "$work/t.prog" "$work/t.floor" -
fi

echo "$IGOCONV, $pois POIs, $runs runs, medians; POI DATA ${poi_bytes:-?} bytes, igo.kml ${kml_bytes:-?} bytes"
printf '%-7s %8s %8s %7s %6s %10s %10s %10s  %s\n' mode "wall s" "floor s" ratio limit "peak MiB" "floor MiB" "bound MiB" verdict
printf '%s\n' "${rows[@]}"
exit "$failed"
