#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 20) on a copy of its seed corpus. A crash fails the run;
# libFuzzer leaves the crashing input in build-fuzz/ (add it as a regression
# test).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIGOCONV_FUZZ=ON -DIGOCONV_SANITIZE=ON -DIGOCONV_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2

for target in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name/." "$work/"; fi
  echo "fuzzing $name for ${seconds}s"
  (cd build-fuzz && "../$target" -max_total_time="$seconds" -print_final_stats=0 "$work" 2>&1 | tail -n 3)
  status=${PIPESTATUS[0]}
  rm -rf "$work"
  [ "$status" -eq 0 ] || { echo "fuzz target $name failed" >&2; exit 1; }
done
