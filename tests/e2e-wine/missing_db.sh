#!/usr/bin/env bash
# Without igo.db every mode of igoconv.exe fails as the Linux program does
# (the same exit status, standard output and error, in CR LF), and no igo.db
# is made.
set -euo pipefail
source "$(dirname "$0")/lib.bash"

mkdir linux windows
for mode in d e t; do
  status_linux=0
  status_windows=0
  (cd linux && "$LINUX" "$mode" >out 2>err) || status_linux=$?
  (cd windows && win "$mode" >out 2>err) || status_windows=$?
  [ "$status_linux" -ne 0 ] || fail "the Linux program succeeded in mode $mode without igo.db"
  [ "$status_windows" = "$status_linux" ] ||
    fail "mode $mode: exit status $status_windows, the Linux program's $status_linux"
  grep -q "igo.db: no such file" linux/err || fail "mode $mode: Linux said $(cat linux/err)"
  for stream in out err; do
    crlf "linux/$stream" | cmp - "windows/$stream" ||
      fail "mode $mode: standard $stream differs: $(cat -A "windows/$stream")"
  done
  [ ! -e windows/igo.db ] || fail "mode $mode made an igo.db"
done
echo "ok: modes d, e and t fail alike without igo.db"
