#!/usr/bin/env bash
# Where the manual pages, the completion and the command are installed:
# with the prefix /usr, the completion lands in bash-completion's own
# completionsdir (from its pkg-config file); with any other prefix,
# nothing is written outside it.
# Usage: install_layout.sh BUILD_DIR
set -uo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "$*"; status=1; }

DESTDIR=$tmp/dest cmake --install "$build" --prefix /usr >/dev/null || fail "install to /usr failed"
completions=$(pkg-config --variable=completionsdir bash-completion)
for file in "$completions/pulsegen-wav" /usr/share/man/man1/pulsegen.1.gz \
  /usr/share/man/man1/pulsegen-wav.1.gz /usr/bin/pulsegen-wav; do
  [[ -f $tmp/dest$file ]] || fail "missing with prefix /usr: $file"
done

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null || fail "install to a prefix failed"
while read -r file; do
  [[ $file == "$tmp/prefix/"* ]] || fail "installed outside the prefix: $file"
done <"$build/install_manifest.txt"
[[ -f $tmp/prefix/share/bash-completion/completions/pulsegen-wav ]] ||
  fail "missing: share/bash-completion/completions/pulsegen-wav under the prefix"
# The installed page is the one man finds by name there.
MANPATH=$tmp/prefix/share/man MANWIDTH=80 man pulsegen-wav 2>/dev/null | grep -- "--field-text" >/dev/null ||
  fail "man cannot find pulsegen-wav(1) under the prefix"
exit $status
