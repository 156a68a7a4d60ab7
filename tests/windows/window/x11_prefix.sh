#!/usr/bin/env bash
# The window cases' own Wine prefix: made as the suite's (wine_prefix.sh),
# but with Wine's X11 driver, so that windows go to the X server DISPLAY
# names; with the Russian and German locales compiled into DIR/locales (for
# LOCPATH: Wine takes the user's UI language from the locale, which must
# exist). Its wineserver is ended, so that each case starts one on its own
# X server.
# Usage: x11_prefix.sh start|stop DIR
set -euo pipefail
trap 'echo "x11_prefix.sh: failed ($?): $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
action=$1
dir=$2
"$here/../wine_prefix.sh" "$action" "$dir"
[[ $action == start ]] || exit 0
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f \
  </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
mkdir -p "$dir/locales"
for locale in ru_RU de_DE; do
  localedef -i "$locale" -f UTF-8 "$dir/locales/$locale.UTF-8"
done
echo "X11 prefix ready: $dir"
