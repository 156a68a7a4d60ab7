// --play where this build has no sound service yet: said, and refused as a
// write error (nothing could be played).
#include <cstdio>

#include "cli/options.h"
#include "cli/play.h"
#include "cli/system_help.h"

namespace cli {

int PlayTrain(const core::TrainPlan& /*plan*/, bool /*loop*/, const std::string& /*device*/) {
  Say(stderr, "pulsegen-wav: this build cannot play sound: write a file with -o\n");
  return kExitWriteError;
}

int ListDevices() {
  Say(stderr, "pulsegen-wav: this build has no sound outputs to list\n");
  return kExitWriteError;
}

}  // namespace cli
