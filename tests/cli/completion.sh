#!/usr/bin/env bash
# pulsegen-wav's bash completion, driven as bash drives it: COMP_WORDS split
# the way readline splits them (at '='), through bash-completion's helpers.
# Usage: completion.sh COMPLETION_FILE
set -uo pipefail
source /usr/share/bash-completion/bash_completion || exit 1
source "$1" || exit 1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && touch a.wav b.txt && mkdir sub

failures=0
# expect "TYPED LINE" "EXPECTED REPLIES (sorted, space-separated)"
expect() {
  local line=$1 want=$2 token
  local -a tokens
  read -ra tokens <<<"$line"
  [[ $line == *" " ]] && tokens+=("")
  COMP_WORDS=()
  for token in "${tokens[@]}"; do
    if [[ $token == *=* ]]; then
      COMP_WORDS+=("${token%%=*}" "=")
      [[ -n ${token#*=} ]] && COMP_WORDS+=("${token#*=}")
    else
      COMP_WORDS+=("$token")
    fi
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _pulsegen_wav pulsegen-wav "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [[ $got != "$want" ]]; then
    echo "'$line': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

expect "pulsegen-wav --p" "--pause --play --pulse"
expect "pulsegen-wav -" "--field-text --help --output --pause --play --pulse --rate --size --version"
expect "pulsegen-wav --pause 5 --p" "--play --pulse"
expect "pulsegen-wav --pause=5 --p" "--play --pulse"
expect "pulsegen-wav -o x.wav --o" ""
expect "pulsegen-wav --output=x.wav --size 2 --" "--field-text --help --pause --pulse --rate --version"
expect "pulsegen-wav --field-text --f" ""
expect "pulsegen-wav --rate 44" "44100"
expect "pulsegen-wav --rate=4" "44100 48000"
expect "pulsegen-wav --size " ""
expect "pulsegen-wav -o a" "a.wav"
expect "pulsegen-wav --output=" "a.wav b.txt sub"
expect "pulsegen-wav -- --p" ""
# Playing: no file; looping and an output once --play is there.
expect "pulsegen-wav --pl" "--play"
expect "pulsegen-wav --play --" "--device --field-text --help --loop --pause --pulse --rate --size --version"
expect "pulsegen-wav --play --loop --l" ""
expect "pulsegen-wav -o x.wav --pl" ""
expect "pulsegen-wav --lo" ""
# The sound server's outputs (the suite's server has one, pulsegen_test).
expect "pulsegen-wav --play --device " "pulsegen_test"
expect "pulsegen-wav --play --device=pul" "pulsegen_test"
expect "pulsegen-wav --help --p" ""
exit $((failures > 0))
