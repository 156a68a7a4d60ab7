#!/usr/bin/env bash
# The window's layout under the desktop's font and DPI, set as a desktop sets
# them: gtk-font-name in GTK's settings.ini (a private XDG_CONFIG_HOME), read
# through Qt's GTK platform theme, and Xft.dpi through xrdb on the test's own
# X server (started with -noreset, or the resource goes with the last
# client); some cases add QT_SCALE_FACTOR on top. gui_desktop_layout checks
# each case against fixed rectangles.
# Usage: desktop_layout.sh GUI_DESKTOP_LAYOUT CASE
set -euo pipefail
binary=$1
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"

# The same table as test_desktop_layout.cpp.
# CASE -> font name, DPI and Qt's scale factor ("" = none).
case "$case_name" in
  default) font="DejaVu Sans 11" dpi=96 scale="" ;;
  large) font="DejaVu Sans 16" dpi=96 scale="" ;;
  default_dpi120) font="DejaVu Sans 11" dpi=120 scale="" ;;
  large_dpi120) font="DejaVu Sans 16" dpi=120 scale="" ;;
  default_scale2) font="DejaVu Sans 11" dpi=96 scale=2 ;;
  large_scale1.25) font="DejaVu Sans 16" dpi=96 scale=1.25 ;;
  *)
    echo "unknown case '$case_name'" >&2
    exit 2
    ;;
esac

config=$(mktemp -d)
start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
trap 'rm -rf "'"$config"'"; '"$xvfb_cleanup" EXIT

mkdir -p "$config/gtk-3.0"
printf '[Settings]\ngtk-font-name=%s\n' "$font" >"$config/gtk-3.0/settings.ini"
echo "Xft.dpi: $dpi" | xrdb -merge
[[ "$(xrdb -query)" == *"Xft.dpi:	$dpi"* ]] || {
  echo "FAIL: Xft.dpi not set: $(xrdb -query)" >&2
  exit 1
}

scaling=()
[[ -z "$scale" ]] || scaling=(QT_SCALE_FACTOR="$scale")
env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI -u GDK_SCALE \
  -u QT_ENABLE_HIGHDPI_SCALING -u WAYLAND_DISPLAY \
  XDG_CONFIG_HOME="$config" QT_QPA_PLATFORMTHEME=gtk3 QT_QPA_PLATFORM=xcb \
  GTK_A11Y=none NO_AT_BRIDGE=1 \
  PULSEGEN_LAYOUT_CASE="$case_name" "${scaling[@]}" "$binary"
