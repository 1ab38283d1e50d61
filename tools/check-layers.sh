#!/usr/bin/env bash
# Checks that every include of the program's own headers runs down the
# layers, as CMakeLists.txt lists the folders: a folder includes only from
# itself and the folders listed before it, so there is no cycle and no
# format reaches into the conversions or the command line. Two folders may
# not use some of the folders above them (the layout in doc/development.md):
# one format does not use another, and the GDAL driver and the page's module
# are front ends of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t folders < <(awk '/^set\(IGOCONV_FOLDERS/ { on = 1; next }
  on { sub(/#.*/, ""); done = index($0, ")"); gsub(/[ )]/, ""); if ($0 != "") print; if (done) exit }' CMakeLists.txt)
declare -A rank
for i in "${!folders[@]}"; do rank[${folders[$i]}]=$i; done
declare -A barred=([gpx]="kml" [gdal]="app convert" [web]="app")
status=0
for folder in "${folders[@]}"; do
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r included; do
      target=${included%%/*}
      if [ -z "${rank[$target]+x}" ]; then
        echo "check-layers: $file includes $included from an unknown folder" >&2
        status=1
      elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
        echo "check-layers: $file ($folder) includes $included from $target, a layer above it" >&2
        status=1
      elif [[ " ${barred[$folder]-} " == *" $target "* ]]; then
        echo "check-layers: $file ($folder) includes $included: $folder does not use $target/" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
[ "$status" -eq 0 ] &&
  echo "check-layers: ${#folders[@]} folders, every include runs down; gpx/ uses no kml/, gdal/ no app/ or convert/, web/ no app/"
exit "$status"
