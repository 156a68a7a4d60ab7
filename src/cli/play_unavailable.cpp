// --play where this build has no sound service yet: said, and refused as a
// write error (nothing could be played).
#include <cstdio>

#include "cli/options.h"
#include "cli/play.h"

namespace cli {

int PlayTrain(const core::TrainPlan& /*plan*/, bool /*loop*/, const std::string& /*device*/) {
  std::fprintf(stderr, "pulsegen-wav: this build cannot play sound: write a file with -o\n");
  return kExitWriteError;
}

}  // namespace cli
