#!/usr/bin/env bash
# One window case of a Windows program under Wine (window_cases.py), on a
# private Xvfb with metacity and a private PulseAudio (none for the
# no_sound case; its sink recorded for the playing cases), in the X11
# prefix WINEPREFIX (x11_prefix.sh).
# Usage: window_cases.sh PROGRAM.exe CASE
#        window_cases.sh PROGRAM.exe unit   runs PROGRAM (a GoogleTest
#                                           program) there, under an English UI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
program=$1
case_name=$2
: "${WINEPREFIX:?the tests set WINEPREFIX}"
source "$top/tests/e2e/xvfb.sh"
source "$top/tests/support/sound_server.sh"

work=$(mktemp -d)
PULSEGEN_E2E_WM=metacity start_xvfb
eval "set -- $(trap -p EXIT)"
xvfb_cleanup=$3
end_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
}
trap 'end_wine; [[ -z ${PULSEGEN_STOPPED_SERVER:-} ]] || kill -CONT "$PULSEGEN_STOPPED_SERVER" 2>/dev/null || true; sound_server_stop; rm -rf "'"$work"'"; '"$xvfb_cleanup" EXIT
# A server of an earlier case holds the display that case had.
end_wine
if [[ $case_name == unit ]]; then
  LANG=C LC_ALL="" LC_MESSAGES="" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" /usr/lib/wine/wine64 "$program"
  exit
fi
if [[ " play_once loop_stop close_playing " == *" $case_name "* ]]; then
  # What the sink plays, recorded whole (a null sink without rewinds, at its
  # own spec, u8 mono 44100 Hz: the program's stream reaches it unchanged).
  SOUND_SERVER_NULL_SINK_ARGS=norewinds=1 sound_server_start pulseaudio "$work/sound" \
    "u8 1 44100" >/dev/null
  sound_server_record "$work/sink.raw"
  export PULSEGEN_SINK_RECORDING=$work/sink.raw
  PULSEGEN_SINK_SPEC=$(sound_server_sink_spec)
  export PULSEGEN_SINK_SPEC
elif [[ $case_name == no_sound_stopped ]]; then
  # A server that takes connections and answers none: stopped before the
  # program starts; the case lets it go on.
  sound_server_start pulseaudio "$work/sound" >/dev/null
  export PULSEGEN_STOPPED_SERVER=${SOUND_SERVER_PIDS[0]%%:*}
  kill -STOP "$PULSEGEN_STOPPED_SERVER"
elif [[ $case_name != no_sound && $case_name != cli_* ]]; then
  sound_server_start pulseaudio "$work/sound" >/dev/null
fi
python3 "$here/window_cases.py" "$program" "$case_name" "$work"
