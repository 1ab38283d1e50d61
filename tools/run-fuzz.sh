#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 20) on a copy of its seed corpus, then prints the
# executions and the coverage it reached. A crash fails the run; libFuzzer
# leaves the crashing input in build-fuzz/ (add it as a regression test).
#
# With a second argument, the corpus that the runs grow is kept in that
# directory (one folder per target) instead of being thrown away.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
keep=${2:-}

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIGOCONV_FUZZ=ON -DIGOCONV_SANITIZE=ON -DIGOCONV_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2

for target in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  if [ -n "$keep" ]; then
    work="$keep/$name"
    mkdir -p "$work"
  else
    work=$(mktemp -d)
  fi
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name/." "$work/"; fi
  echo "fuzzing $name for ${seconds}s"
  log=$(mktemp)
  status=0
  # The targets' own output (progress and warnings of the walk) is dropped;
  # libFuzzer and the sanitizers still report.
  (cd build-fuzz && "../$target" -max_total_time="$seconds" -close_fd_mask=3 \
    -print_final_stats=1 "$work" >"$log" 2>&1) || status=$?
  grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  [ -z "$keep" ] && rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "fuzz target $name failed" >&2
    exit 1
  fi
  rm -f "$log"
done
