#!/usr/bin/env bash
# Modes d and t put their file in place so that a power cut leaves the old
# file or the new one: the new file's data is synced before it is renamed
# over the old one, and its folder after the rename, so that the new name is
# on the disk too. The order is read from the system calls the program
# makes (strace), for a file in the working folder and one in another
# folder, with a previous file and without.
set -euo pipefail
source "$(dirname "$0")/lib.bash"
need strace
# A system that refuses tracing (a container without ptrace) has nothing
# to show.
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace here"
  exit 77
fi

"$SAMPLE" igo.db
mkdir out

# Checks the trace `log` of a run that wrote `target`: fsync of the file's
# descriptor, then the rename onto the target, then an fsync of a
# descriptor of the target's folder, in that order and after the last write.
check() {
  local log=$1 target=$2 folder=$3
  awk -v target="$target" -v folder="$folder" '
    function fail(why) { print "FAIL: " target ": " why > "/dev/stderr"; bad = 1; exit 1 }
    function fdof(line) { return substr(line, index(line, "(") + 1) + 0 }
    # openat(AT_FDCWD, "out", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 4
    /^openat\(/ && /O_DIRECTORY/ && !/O_TMPFILE/ {
      split($0, quoted, "\"")
      if (quoted[2] == folder) { split($0, result, "= "); dirfd[result[2] + 0] = 1 }
    }
    /^(write|pwrite64)\(/ { written[fdof($0)] = NR }
    /^fsync\(/ {
      fd = fdof($0)
      if (fd in dirfd) { if (renamed) dirsynced = NR }
      else if (!renamed) synced[fd] = NR
    }
    /^(rename|renameat|renameat2)\(/ && index($0, "\"" target "\"") {
      for (fd in written)
        if (fd > 2 && (fd in synced) && synced[fd] > written[fd]) filesynced = 1
      if (!filesynced) fail("renamed before the file was synced")
      renamed = NR
    }
    END {
      if (bad) exit 1
      if (!renamed) fail("never renamed onto the target")
      if (!dirsynced) fail("the folder was not synced after the rename")
    }' "$log"
}

for run in "d igo.kml ." "t igo.gpx ." "d out/pois.kml out" "t out/tracks.gpx out" \
  "d out/pois.kmz out" "d out/pois.kml out"; do
  set -- $run
  mode=$1 file=$2 folder=$3
  args=("$mode")
  [ "$file" = igo.kml ] || [ "$file" = igo.gpx ] || args+=("$file")
  # LeakSanitizer (in the sanitizer build) cannot stop a traced process to
  # look for leaks; the rest of the suite runs it.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -o trace.txt -e trace=openat,write,pwrite64,fsync,rename,renameat,renameat2 \
    "$IGOCONV" "${args[@]}" >/dev/null 2>err.txt || fail "$mode $file failed: $(cat err.txt)"
  [ -s "$file" ] || fail "$file was not written"
  # strace -f prefixes each line with the process ID.
  sed 's/^[0-9]* *//' trace.txt >calls.txt
  check calls.txt "$file" "$folder" || { cat calls.txt >&2; exit 1; }
done
echo "ok"
