// pulsegen-wav as a whole: what its main() does, callable in process (the
// fuzz target drives it with arbitrary argument vectors).
//
// Threads: the main thread only (getopt_long keeps global state).
#pragma once

namespace cli {

// Reads the options, then writes the image or says why not; returns the
// exit status (kExitWritten, kExitWriteError, kExitRefused). May be called
// again in the same process.
int Main(int argc, char** argv);

}  // namespace cli
