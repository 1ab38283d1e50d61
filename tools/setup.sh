#!/usr/bin/env bash
# Installs, as root with apt-get, whatever the build, the tests and the
# readers used by the tests are missing. Does nothing when all is there.
set -euo pipefail

packages=(
  cmake g++ make
  libsqlite3-dev sqlite3
  libgtest-dev
  pkg-config libzip-dev      # KMZ archives
  clang libclang-rt-14-dev   # libFuzzer targets
  libxml2-utils              # xmllint
  zip                        # KMZ archives made in the tests
  gdal-bin                   # ogrinfo, ogr2ogr
  libgdal-dev                # the GDAL driver for igo.db (ogr_IGO.so)
  python3-gdal               # its tests, through osgeo.ogr
  gpsbabel
  unzip                      # zipinfo, unzip: the KMZ archives of GDAL and of mode d
  zlib1g-dev                 # the crafted archives of the fault tests
  mandoc                     # lint of the manual page
  dpkg-dev                   # cpack's .deb: dpkg-shlibdeps
  strace                     # the order of an output file's syncs and rename
  chromium                   # the page's tests, in headless Chromium
  fonts-dejavu-core          # its texts
  fonts-noto-color-emoji     # the sample's emoji in the page's picture
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install packages" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
