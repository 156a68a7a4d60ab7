// The window program's main routine: start-up, the event loop and shutdown.
//
// Threads: main thread.
#pragma once

#include <string>
#include <vector>

namespace gui {

// Runs the program until the close event: the user's close request, or one
// from outside (SIGTERM, SIGINT, SIGHUP, the window destroyed by another
// client). Returns the exit code: 0, or 1 when no display can be reached
// (said in one line on standard error). When the display goes away while it
// runs, the process ends with code 1 once the sound device is closed.
// `toolkitOptions` go to the toolkit as its command line (-platform NAME,
// -style NAME, ...: see command_line.h).
int RunProgram(const std::vector<std::string>& toolkitOptions = {});

// Dispatches one control event by control number (exposed for tests).
void DispatchControlEvent(int control);

}  // namespace gui
