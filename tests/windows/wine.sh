#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader in the tests' private
# prefix (WINEPREFIX, made by wine_prefix.sh), with its exit status. The
# loader is called directly: /usr/bin/wine may pick the 32-bit one.
# Usage: wine.sh PROGRAM.exe [ARGS...]
set -euo pipefail
: "${WINEPREFIX:?the tests set WINEPREFIX}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec /usr/lib/wine/wine64 "$@"
