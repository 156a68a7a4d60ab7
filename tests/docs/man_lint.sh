#!/usr/bin/env bash
# Lints manual pages as roff and reads them back as man does.
# Usage: man_lint.sh PAGE.1 [PAGE.1 ...]
#   groff: every warning (-ww) on the UTF-8 device, text through preconv (-k);
#   mandoc: every warning, except the empty-paragraph ones that scdoc 1.11
#           emits around each section heading (style, not content);
#   man -l: the compressed page renders with its NAME section.
# Prints what is wrong and exits 1, or exits 0 in silence.
set -uo pipefail
status=0
for page in "$@"; do
  if ! out=$(groff -k -Tutf8 -man -ww -z "$page" 2>&1) || [[ -n $out ]]; then
    echo "groff: $page:"$'\n'"$out"
    status=1
  fi
  out=$(mandoc -T lint -W warning "$page" 2>&1 | grep -v 'WARNING: skipping paragraph macro: PP ')
  if [[ -n $out ]]; then
    echo "mandoc: $page:"$'\n'"$out"
    status=1
  fi
  name=$(basename "$page" .1)
  if ! MANWIDTH=80 man -l "$page.gz" 2>&1 | grep "^ *$name - " >/dev/null; then
    echo "man -l: $page.gz does not render its NAME line"
    status=1
  fi
done
exit $status
