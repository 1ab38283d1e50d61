#!/usr/bin/env bash
# Before a release: runs every libFuzzer target for longer than the test
# suite does (default 300 seconds each) and reports executions and coverage.
# The grown corpora stay in build-fuzz/corpus for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
mkdir -p build-fuzz/corpus
bash tools/run-fuzz.sh "$seconds" "$(pwd)/build-fuzz/corpus"
