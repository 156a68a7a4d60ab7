// pulsegen-wav's words for Linux and other POSIX systems: a sound server,
// signals, descriptors and FIFOs.
#include <cstdarg>
#include <cstdio>

#include "cli/system_help.h"

namespace cli {

// Built once, on the first call: a function-local static is initialised a single time even when
// several threads make that first call, and the returned reference stays valid until the program
// ends.
const SystemHelp& ThisSystemHelp() {
  // The braces fill SystemHelp's fields by position, from deviceWord to examples, so these strings
  // must stay in the struct's declaration order.
  static const SystemHelp help{
      "SINK",
      "                     through the sound server (PulseAudio, or PipeWire's pulse\n"
      "                     server) instead of writing it: the exact train, held\n"
      "                     sample by sample at the output's rate\n",
      "      --loop         with --play: repeat the train's whole periods until\n"
      "                     interrupted (Ctrl-C, SIGTERM, SIGHUP), whatever --size\n",
      "      --device=SINK  with --play: the output to play on, by the name\n"
      "                     --list-devices (or `pactl list short sinks`) gives it\n",
      "      --list-devices list the sound server's outputs, one a line: the name\n"
      "                     --device takes, a tab, its description\n",
      "A regular FILE is replaced only once it is complete and keeps its permission\n"
      "bits; a descriptor (/dev/stdout, /dev/fd/N), a FIFO or a device is written\n"
      "in place.\n",
      "  pulsegen-wav --pause 3000 --pulse 1000 --size 60000 -o train.wav\n"
      "  pulsegen-wav --size 5000 --rate 48000 | paplay\n"
      "  pulsegen-wav --pause 3000 --pulse 1000 --play --loop\n"
      "  pulsegen-wav --play --device SINK\n"};
  return help;
}

void Say(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The formatted bytes go out unchanged; vfprintf's result is dropped, so a failed write shows
  // only later, through ferror or fflush on the stream.
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
}

}  // namespace cli
