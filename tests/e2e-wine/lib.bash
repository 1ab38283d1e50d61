# Shared by the wine end-to-end checks: arguments, a temporary working
# directory, and the programs to compare: igoconv.exe under wine and the Linux
# igoconv with the Linux sample tool.
EXE=$(realpath "$1")
WINE_RUN=$(realpath "$2")
PREFIX=$3
LINUX=$(realpath "$4")
SAMPLE=$(realpath "$5")
SOURCE=$(realpath "$6")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# igoconv.exe in the current directory.
win() {
  "$WINE_RUN" "$PREFIX" "$EXE" "$@"
}

# A text file with every LF turned into CR LF.
crlf() {
  sed 's/$/\r/' "$1"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Both programs in their own directory on copies of one sample igo.db.
sample_pair() {
  mkdir -p linux windows
  "$SAMPLE" linux/igo.db
  cp linux/igo.db windows/igo.db
}

# Every row of the two POI tables, without the random values.
rows() {
  sqlite3 "$1" "
    select 'G', ID, F1, F2, hex(HDR), substr(hex(DATA), 1, 10) || substr(hex(DATA), 19)
      from WPOIGLOUP_V1 order by ID;
    select 'P', ID, F1, F2, hex(HDR), substr(hex(DATA), 1, 10) || substr(hex(DATA), 19)
      from WPOILABEL_V1 order by ID;"
}
