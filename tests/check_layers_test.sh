#!/usr/bin/env bash
# tools/check-layers.sh refuses an include that runs up the layers and one
# that breaks a folder rule of the layout, naming the file and the rule; the
# tree as it is passes. It runs on a copy of the sources.
#
#     bash check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tools"
cp "$source_dir/tools/check-layers.sh" "$work/tools/"
cp "$source_dir/CMakeLists.txt" "$work/"
for folder in "$source_dir"/*/; do
  name=$(basename "$folder")
  mkdir -p "$work/$name"
  find "$folder" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -exec cp {} "$work/$name/" \;
done

check() { bash "$work/tools/check-layers.sh" 2>&1; }
failed=0
if ! out=$(check); then
  echo "FAIL: the sources as they are: $out"
  failed=1
fi
while IFS='|' read -r file include expected; do
  cp "$work/$file" "$work/saved"
  echo "#include \"$include\"" >>"$work/$file"
  if out=$(check); then
    echo "FAIL: $file including $include passes"
    failed=1
  elif ! grep -qF "$file ($(dirname "$file")) includes $include$expected" <<<"$out"; then
    echo "FAIL: $file including $include: $out"
    failed=1
  fi
  mv "$work/saved" "$work/$file"
done <<'CASES'
files/whole_file.h|xml/xml_node.h| from xml, a layer above it
gpx/gpx_walk.h|kml/kml_writer.h|: gpx does not use kml/
gdal/igo_text.h|app/driver.h|: gdal does not use app/
gdal/igo_text.cpp|convert/conversions.h|: gdal does not use convert/
web/igoconv_web.cpp|app/driver.h|: web does not use app/
CASES
[ "$failed" -eq 0 ] && echo "check-layers refuses what it should"
exit "$failed"
