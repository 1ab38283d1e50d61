#!/usr/bin/env bash
# Sets up, builds, writes the sample igo.db into sample/ and runs the
# converter on it: mode d (igo.kml) and mode t (igo.gpx).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

mkdir -p sample
build/igoconv-sample sample/igo.db
cd sample
../build/igoconv d
../build/igoconv t
echo
echo "sample database: $(pwd)/igo.db"
echo "POIs (mode d):   $(pwd)/igo.kml"
echo "tracks (mode t): $(pwd)/igo.gpx"
