#!/usr/bin/env bash
# Runs a Windows program under wine, headless and quiet, in the wine prefix
# given as first argument (created on first use; concurrent first uses wait
# for one another). Used by ctest as the emulator of the Windows build.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
# C.UTF-8: wine then reads Linux file names as UTF-8 (a directory whose name
# is not ASCII works) and takes the locale en-US, whose ANSI code page is
# Windows-1252, as on a Western European Windows. IGOCONV_WINE_LOCALE names
# another (ru_RU.UTF-8 gives Windows-1251).
locale=(env LANG="${IGOCONV_WINE_LOCALE:-C.UTF-8}" LC_ALL="${IGOCONV_WINE_LOCALE:-C.UTF-8}")
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || "${locale[@]}" "$wine" wineboot --init >/dev/null 2>&1 || true
  ) 9>"$prefix.lock"
fi
exec "${locale[@]}" "$wine" "$@"
