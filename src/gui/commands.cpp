#include "gui/commands.h"

#include "gui/main_window.h"
#include "gui/settings.h"
#include "gui/worker.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "platform/thread.h"

namespace gui {
namespace {

// The newest worker and its job; earlier workers are forgotten.
int newestWorker = 0;  // thread number, 0 before the first Start
core::PulseJob* newestJob = nullptr;

}  // namespace

void OnStart() {
  SetPlayingControls();
  gui::stopRequested.store(0);
  core::PulseJob* job = gui::PrepareRun();
  // No period can be formed below 1 Hz (a sum of 2,000,000 µs or more, a
  // negative or a zero sum): nothing to play, so back to idle at once.
  if (job == nullptr || job->frequencyHz < 1) {
    platform::MemFree(job);
    SetIdleControls();
    return;
  }
  const int thread = platform::ThreadStart(gui::PulseWorker, job);
  if (thread == 0) {
    platform::MemFree(job);
    SetIdleControls();
    return;
  }
  newestWorker = thread;
  newestJob = job;  // the worker's now; kept only for shutdown
}

void OnStop() {
  SetIdleControls();
  gui::stopRequested.store(1);
  if (platform::SoundLoaded(gui::kSoundSlot)) {
    platform::SoundStop(gui::kSoundSlot);
    platform::SoundFree(gui::kSoundSlot);
  }
}

void EndNewestWorker() {
  // ThreadEnd succeeds only before the worker has begun its final steps, in
  // which it frees the job itself; so exactly one of the two frees it.
  if (newestWorker != 0 && platform::ThreadRunning(newestWorker) &&
      platform::ThreadEnd(newestWorker)) {
    platform::MemFree(newestJob);
  }
  newestWorker = 0;
  newestJob = nullptr;
}

}  // namespace gui
