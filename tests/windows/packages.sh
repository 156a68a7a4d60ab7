#!/usr/bin/env bash
# The Windows packages as a user gets them, packed afresh from this build:
# the zip holds the programs, LICENSE.txt, README.txt and the manual as HTML
# under one folder, and every program imports only the system's DLLs; the
# installer, run silently (/S) in the tests' Wine prefix, installs the same
# files, a Start-menu folder whose every shortcut opens what it names (each
# .lnk read from its bytes, its target found in the prefix and opened: the
# programs run, the documents are the shipped ones) and an uninstall entry
# that says what Apps & features shows (icon, version, publisher, size);
# the uninstaller the Start menu names, run silently, leaves no file and no
# registry key behind.
# Usage: packages.sh BUILD_DIR VERSION OBJDUMP   (WINEPREFIX: the tests' prefix)
set -euo pipefail
build=$1
version=$2
objdump=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
: "${WINEPREFIX:?the tests set WINEPREFIX}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Who publishes it: the licence's copyright holder.
vendor=$(sed -n 's/^Copyright (c) [0-9]* //p' "$source_dir/LICENSE")
[[ -n $vendor ]] || fail "LICENSE names no copyright holder"

name=pulsegen-$version-windows-x86_64
(cd "$build" && cpack -G ZIP -B "$work/packs" >/dev/null && cpack -G NSIS -B "$work/packs" >/dev/null)
zip=$work/packs/$name.zip
setup=$work/packs/$name-setup.exe
[[ -f $zip && -f $setup ]] || fail "cpack made no $name.zip or $name-setup.exe"

# ---- The documents, against what they must be -------------------------------
# README.txt: Windows line endings throughout, the version filled in, no
# placeholder left, and it points at the manual's files.
check_readme() { # FILE
  local file=$1
  [[ $(grep -c $'\r$' "$file") == $(wc -l <"$file") ]] || fail "README.txt: not every line ends in CR LF"
  grep -q "^pulsegen $version " "$file" || fail "README.txt does not say pulsegen $version"
  if grep -n '@[A-Z_]*@' "$file"; then fail "README.txt keeps a placeholder (above)"; fi
  grep -q 'pulsegen\.html' "$file" && grep -q 'pulsegen-wav\.html' "$file" ||
    fail "README.txt does not point at the manual's files"
}

# PAGE.html: the rendering of docs/man/PAGE.1.scd: its title, every section
# of the source, and the source's NAME line in its text.
check_manual() { # FILE PAGE
  python3 - "$1" "$2" "$source_dir/docs/man/$2.1.scd" <<'EOF' || fail "$2.html is not the manual page $2(1)"
import html, re, sys
page, name, source = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2], sys.argv[3]
scd = open(source, encoding="utf-8").read()
text = " ".join(html.unescape(re.sub(r"<[^>]*>", " ", page)).split())
problems = []
if "<title>%s(1)</title>" % name not in page:
    problems.append("no title %s(1)" % name)
for section in re.findall(r"^# (.+)$", scd, re.M):
    if 'id="%s"' % section.replace(" ", "_") not in page:
        problems.append("no section " + section)
name_line = " ".join(scd.split("# NAME", 1)[1].strip().split("\n\n")[0].split())
if name_line not in text:
    problems.append("no NAME line %r" % name_line)
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
}

# ---- The zip ----------------------------------------------------------------
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"
shipped=$work/zip/$name
programs=(pulsegen.exe pulsegen-wav.exe)
documents=(LICENSE.txt README.txt pulsegen.html pulsegen-wav.html)
expected=$(printf '%s\n' "${programs[@]}" "${documents[@]}" | sort)
[[ $(ls "$work/zip") == "$name" ]] || fail "the zip's top folder: $(ls "$work/zip")"
[[ $(ls "$shipped" | sort) == "$expected" ]] || fail "the zip holds: $(ls "$shipped")"
cmp -s "$shipped/LICENSE.txt" "$source_dir/LICENSE" || fail "LICENSE.txt is not the licence"
check_readme "$shipped/README.txt"
check_manual "$shipped/pulsegen.html" pulsegen
check_manual "$shipped/pulsegen-wav.html" pulsegen-wav

# Only the DLLs every 64-bit Windows has: nothing of MinGW's runtime.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|oleaut32|uuid|winmm|msvcrt|ws2_32|version|shlwapi|uxtheme|dwmapi|avrt|mmdevapi|ksuser|imm32|bcrypt|ntdll)\.dll$'
for program in "${programs[@]}"; do
  dlls=$("$objdump" -p "$shipped/$program" | sed -n 's/^\s*DLL Name: //p')
  [[ -n $dlls ]] || fail "$program: no imports read"
  while read -r dll; do
    [[ ${dll,,} =~ $system_dlls ]] || fail "$program imports $dll"
  done <<<"$dlls"
done
echo "zip: $(ls "$shipped" | tr '\n' ' ')"

# ---- The installer -----------------------------------------------------------
drive=$WINEPREFIX/drive_c
instdir=$drive/"Program Files"/pulsegen
menu=$drive/ProgramData/Microsoft/Windows/"Start Menu"/Programs/pulsegen
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\pulsegen'
listing() { (cd "$drive" && find . | sort); }
listing >"$work/before"

"$here/wine.sh" "$setup" /S || fail "the silent install gave $?"
installed=$(printf '%s\n' "${programs[@]}" "${documents[@]}" Uninstall.exe | sort)
[[ $(ls "$instdir" | sort) == "$installed" ]] || fail "installed: $(ls "$instdir")"
"$here/wine.sh" "C:\\Program Files\\pulsegen\\pulsegen-wav.exe" --version >"$work/out" ||
  fail "the installed pulsegen-wav.exe --version gave $?"
[[ $(tr -d '\r' <"$work/out") == "pulsegen-wav $version" ]] ||
  fail "the installed pulsegen-wav.exe --version says: $(cat "$work/out")"
echo "installed: $(ls "$instdir" | tr '\n' ' ')"

# A Windows path of the prefix as the file's path here: its drive through
# dosdevices, "." and ".." taken as Windows takes them.
unix_path() { # WINDOWS_PATH
  local path=$1 root
  [[ $path =~ ^([A-Za-z]):\\(.*)$ ]] || fail "not a full Windows path: $path"
  root=$(readlink -f "$WINEPREFIX/dosdevices/${BASH_REMATCH[1],,}:")
  realpath -ms "$root/${BASH_REMATCH[2]//\\//}"
}

# Every Start-menu entry, and the file in the installation folder each must
# open.
declare -A entries=(
  ["pulsegen.lnk"]=pulsegen.exe
  ["pulsegen README.lnk"]=README.txt
  ["pulsegen manual.lnk"]=pulsegen.html
  ["pulsegen-wav manual.lnk"]=pulsegen-wav.html
  ["Uninstall.lnk"]=Uninstall.exe
)
[[ $(ls "$menu" | sort) == $(printf '%s\n' "${!entries[@]}" | sort) ]] ||
  fail "Start menu: $(ls "$menu" | tr '\n' ',') expected: $(printf '%s,' "${!entries[@]}")"

# The shortcut LINK's target, as the shell reads it: LinkInfo's full path;
# a relative path, where the link has one, must reach the same file, and a
# working folder must exist. Sets target (Windows) and target_file (here).
resolve() { # LINK
  local link=$1 parts relative
  parts=$(python3 "$here/shell_link.py" "$menu/$link") || fail "$link is not a shell link"
  target=$(sed -n 's/^local_path\t//p' <<<"$parts")
  [[ -n $target ]] || fail "$link holds no local path: $parts"
  target_file=$(unix_path "$target")
  [[ -f $target_file ]] || fail "$link points at $target, which does not exist"
  relative=$(sed -n 's/^relative_path\t//p' <<<"$parts")
  if [[ -n $relative ]]; then
    [[ $(realpath -ms "$menu/${relative//\\//}") == "$target_file" ]] ||
      fail "$link: its relative path $relative is not $target"
  fi
  local dir
  dir=$(sed -n 's/^working_dir\t//p' <<<"$parts")
  if [[ -n $dir ]]; then
    [[ -d $(unix_path "$dir") ]] || fail "$link starts in $dir, which does not exist"
  fi
}

# Opens each entry's target as the user would: the program runs and tells
# its version (its output through a pipe), the documents are the shipped
# ones. The uninstaller is opened last, below.
for link in "${!entries[@]}"; do
  resolve "$link"
  [[ $(dirname "$target_file") == "$(realpath -ms "$instdir")" && ${target_file##*/} == "${entries[$link]}" ]] ||
    fail "$link points at $target, not ${entries[$link]} in the installation folder"
  case ${entries[$link]} in
    pulsegen.exe)
      # Bounded against a program that would open its window instead.
      said=$(timeout 60 "$here/wine.sh" "$target" --version </dev/null 2>&1 | tr -d '\r') || true
      [[ $said == "pulsegen $version" ]] || fail "$link: $target --version says: '$said'"
      ;;
    Uninstall.exe) uninstaller=$target ;;
    *) cmp -s "$target_file" "$shipped/${entries[$link]}" || fail "$link opens a file that is not the shipped ${entries[$link]}" ;;
  esac
  echo "Start menu: $link -> $target"
done

# ---- The uninstall entry -------------------------------------------------------
declare -A reg_type reg_value
while IFS= read -r line; do
  line=${line%$'\r'}
  if [[ $line =~ ^\ +([A-Za-z]+)\ +(REG_[A-Z_]+)\ +(.*)$ ]]; then
    reg_type[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    reg_value[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
  fi
done < <("$here/wine.sh" reg query "$uninstall_key" 2>/dev/null)
((${#reg_value[@]} > 0)) || fail "no uninstall entry in the registry"
registry_value() { # NAME TYPE
  [[ ${reg_type[$1]:-} == "$2" ]] || fail "uninstall entry: $1 is ${reg_type[$1]:-missing}, not $2"
  value=${reg_value[$1]}
}

registry_value DisplayIcon REG_SZ
[[ $value =~ ^(.*\\pulsegen\.exe)(,0)?$ ]] || fail "DisplayIcon names no pulsegen.exe: $value"
[[ $(unix_path "${BASH_REMATCH[1]}") == "$(realpath -ms "$instdir/pulsegen.exe")" ]] ||
  fail "DisplayIcon is not the installed pulsegen.exe: $value"
registry_value DisplayVersion REG_SZ
[[ $value == "$version" ]] || fail "DisplayVersion is $value, not $version"
registry_value Publisher REG_SZ
[[ -n $value && $value == "$vendor" ]] || fail "Publisher is '$value', not '$vendor'"
registry_value UninstallString REG_SZ
[[ $value == "\"$uninstaller\"" ]] || fail "UninstallString is $value, not the Start menu's $uninstaller"

# EstimatedSize: KiB, as Windows reads it; the installed files' size in
# bytes, or in MiB, would be 1024 times off.
registry_value EstimatedSize REG_DWORD
estimated=$((value))
bytes=$(find "$instdir" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
kib=$((bytes / 1024))
((estimated > 0 && estimated >= kib - kib / 100 - 1 && estimated <= kib + kib / 100 + 1)) ||
  fail "EstimatedSize is $estimated KiB; the installed files take $kib KiB"
echo "uninstall entry: DisplayIcon, DisplayVersion $version, Publisher '$vendor', EstimatedSize $estimated KiB"

# The uninstaller the Start menu names copies itself to %TEMP% and runs from
# there, so that it can remove its own file: wait for that copy to finish
# (bounded only against a hang).
"$here/wine.sh" "$uninstaller" /S || fail "the silent uninstall gave $?"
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
listing >"$work/after-restart"
left=$(comm -13 "$work/before" "$work/after-restart")
[[ -z $left ]] || fail "left after a restart: $left"
echo "uninstalled: nothing left"
