// What pulsegen-wav's help and messages say differently on each system:
// its sound, its signals and its files are the system's own. One source file
// a system (system_help_posix.cpp, system_help_win32.cpp) gives them.
//
// Threads: any thread.
#pragma once

#include <cstdio>

namespace cli {

struct SystemHelp {
  const char* deviceWord;   // the usage line's name for an output: "SINK"
  const char* play;         // --play's lines after its first
  const char* loop;         // --loop's lines
  const char* device;       // --device's lines
  const char* listDevices;  // --list-devices' lines
  const char* files;        // the paragraph on where the image may go
  const char* examples;     // the examples, one a line
};

const SystemHelp& ThisSystemHelp();

// printf to `stream` (stdout or stderr) as the system shows text: on
// Windows a console gets it as UTF-16, so that every character of a name
// shows whole; elsewhere, and to a file or pipe, the UTF-8 bytes go as they
// are.
void Say(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace cli
