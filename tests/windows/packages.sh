#!/usr/bin/env bash
# The Windows packages as a user gets them, packed afresh from this build:
# the zip holds the programs, LICENSE.txt and README.txt under one folder,
# and every program imports only the system's DLLs; the installer, run
# silently (/S) in the tests' Wine prefix, installs the same files, a
# Start-menu folder and an uninstaller, and its silent uninstall leaves no
# file and no registry key behind.
# Usage: packages.sh BUILD_DIR VERSION OBJDUMP   (WINEPREFIX: the tests' prefix)
set -euo pipefail
build=$1
version=$2
objdump=$3
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?the tests set WINEPREFIX}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

name=pulsegen-$version-windows-x86_64
(cd "$build" && cpack -G ZIP -B "$work/packs" >/dev/null && cpack -G NSIS -B "$work/packs" >/dev/null)
zip=$work/packs/$name.zip
setup=$work/packs/$name-setup.exe
[[ -f $zip && -f $setup ]] || fail "cpack made no $name.zip or $name-setup.exe"

# ---- The zip ----------------------------------------------------------------
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"
programs=(pulsegen-wav.exe)
[[ -f $build/src/gui/pulsegen.exe ]] && programs+=(pulsegen.exe)
expected=$(printf '%s\n' "${programs[@]}" LICENSE.txt README.txt | sort)
[[ $(ls "$work/zip") == "$name" ]] || fail "the zip's top folder: $(ls "$work/zip")"
[[ $(ls "$work/zip/$name" | sort) == "$expected" ]] || fail "the zip holds: $(ls "$work/zip/$name")"
cmp -s "$work/zip/$name/LICENSE.txt" "$here/../../LICENSE" || fail "LICENSE.txt is not the licence"

# Only the DLLs every 64-bit Windows has: nothing of MinGW's runtime.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|oleaut32|uuid|winmm|msvcrt|ws2_32|version|shlwapi|uxtheme|dwmapi|avrt|mmdevapi|ksuser|imm32|bcrypt|ntdll)\.dll$'
for program in "${programs[@]}"; do
  dlls=$("$objdump" -p "$work/zip/$name/$program" | sed -n 's/^\s*DLL Name: //p')
  [[ -n $dlls ]] || fail "$program: no imports read"
  while read -r dll; do
    [[ ${dll,,} =~ $system_dlls ]] || fail "$program imports $dll"
  done <<<"$dlls"
done
echo "zip: $(ls "$work/zip/$name" | tr '\n' ' ')"

# ---- The installer -----------------------------------------------------------
drive=$WINEPREFIX/drive_c
instdir=$drive/"Program Files"/pulsegen
menu=$drive/ProgramData/Microsoft/Windows/"Start Menu"/Programs/pulsegen
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\pulsegen'
listing() { (cd "$drive" && find . | sort); }
listing >"$work/before"

"$here/wine.sh" "$setup" /S || fail "the silent install gave $?"
installed=$(printf '%s\n' "${programs[@]}" LICENSE.txt README.txt Uninstall.exe | sort)
[[ $(ls "$instdir" | sort) == "$installed" ]] || fail "installed: $(ls "$instdir")"
[[ -f $menu/Uninstall.lnk && -f "$menu/pulsegen README.lnk" ]] || fail "Start menu: $(ls "$menu")"
if [[ " ${programs[*]} " == *" pulsegen.exe "* ]]; then
  [[ -f $menu/pulsegen.lnk ]] || fail "no Start-menu entry for pulsegen"
fi
"$here/wine.sh" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
  fail "no uninstall entry in the registry"
version_line=$("$here/wine.sh" "C:\\Program Files\\pulsegen\\pulsegen-wav.exe" --version)
[[ $version_line == "pulsegen-wav $version" ]] || fail "the installed program says: $version_line"
echo "installed: $(ls "$instdir" | tr '\n' ' ')"

# The uninstaller copies itself to %TEMP% and runs from there, so that it
# can remove its own file: wait for that copy to finish (bounded only
# against a hang).
"$here/wine.sh" "C:\\Program Files\\pulsegen\\Uninstall.exe" /S || fail "the silent uninstall gave $?"
copy_running() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/cmdline" | grep -q 'nsu.*\.tmp\\Un\.exe$' || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
for ((i = 0; i < 600; i++)); do
  copy_running || [[ -e $instdir ]] || break
  sleep 0.2
done
((i < 600)) || fail "the uninstaller did not finish within 120 s"
[[ ! -e $menu ]] || fail "the Start-menu folder is left: $(ls "$menu")"
if "$here/wine.sh" reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstall entry is left in the registry"
fi

# What is left now is the uninstaller's copy, which Windows removes at the
# next start (NSIS schedules it): a restart of the prefix must remove it.
listing >"$work/after"
left=$(comm -13 "$work/before" "$work/after")
if [[ -n $left ]] && grep -v '/Temp/~nsu[^/]*\.tmp\(/Un\.exe\)\?$' <<<"$left"; then
  fail "left after the uninstall (above)"
fi
"$here/wine.sh" wineboot --restart </dev/null >/dev/null 2>&1
listing >"$work/restarted"
left=$(comm -13 "$work/before" "$work/restarted")
[[ -z $left ]] || fail "left after a restart: $left"
echo "uninstalled: nothing left"
