// Test access to the Win32 backend of the window layer: a wait that does
// not block.
//
// Threads: main thread only.
#pragma once

#include "platform/window.h"

namespace platform {

// Handles whatever messages are pending (serving other threads' requests
// too) without waiting, then returns the next queued window event, or an
// event of kind None when there is none.
WindowEvent TestPollEvent();

}  // namespace platform
