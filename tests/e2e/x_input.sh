# Sourced by end-to-end tests: real input to the program's window through
# xdotool, reading a field back through the clipboard, and OpenAL Soft set up
# to capture exactly what the program plays. Needs $window (the main
# window's id) and a `fail MESSAGE` function from the caller.

# Writes an OpenAL Soft configuration to FILE: device output at 44100 Hz,
# 8-bit mono, without dither, limiter or interpolation, so that the captured
# samples are the played ones; with CAPTURE, the wave writer writes there.
write_alsoft_config() { # FILE [CAPTURE]
  {
    printf '[general]\nfrequency = 44100\nchannels = mono\nsample-type = uint8\n'
    printf 'resampler = point\ndither = false\noutput-limiter = false\n'
    if [[ -n "${2:-}" ]]; then printf '[wave]\nfile = %s\n' "$2"; fi
  } >"$1"
}

click() { # RECT [X offset within it]: a left click in the middle of RECT
  local x y w h
  IFS=, read -r x y w h <<<"$1"
  xdotool mousemove --window "$window" $((x + ${2:-$((w / 2))})) $((y + h / 2)) click 1
}

# Prints the field's text, copied to the clipboard with Ctrl+A, Ctrl+C. A
# sentinel put on the clipboard first shows when the copy has landed.
read_field() { # RECT
  local sentinel="sentinel-$$-$RANDOM" holder text i
  printf '%s' "$sentinel" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  holder=$!
  for ((i = 0; i < 500; i++)); do
    [[ "$(xclip -o -selection clipboard 2>/dev/null || true)" == "$sentinel" ]] && break
    sleep 0.02
  done
  click "$1"
  xdotool key ctrl+a ctrl+c
  for ((i = 0; i < 500; i++)); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    if [[ "$text" != "$sentinel" ]]; then
      kill "$holder" 2>/dev/null || true
      wait "$holder" 2>/dev/null || true
      printf '%s\n' "$text"
      return 0
    fi
    sleep 0.02
  done
  kill "$holder" 2>/dev/null || true
  fail "the field at $1 could not be copied"
}

# The controls' states as the window publishes them (_PULSEGEN_CONTROLS on
# the window: "N=E/C" for each control N, E 1 while enabled, C the times it
# has been enabled). One small X round trip, exact, and no paint involved.
controls_property() {
  xprop -id "$window" -notype _PULSEGEN_CONTROLS 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'
}

# Prints E (enabled now) or C (times enabled) of control N from PROPERTY.
control_enabled() { # PROPERTY N
  sed -n "s/.*\b$2=\([01]\)\/[0-9]*.*/\1/p" <<<"$1"
}
control_times() { # PROPERTY N
  sed -n "s/.*\b$2=[01]\/\([0-9]*\).*/\1/p" <<<"$1"
}
