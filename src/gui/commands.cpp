#include "gui/commands.h"

#include "gui/main_window.h"
#include "gui/settings.h"
#include "gui/worker.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace gui {
namespace {

// The newest worker and its order; earlier workers are forgotten.
int newestWorker = 0;  // thread number, 0 before the first Start
WorkerOrder* newestOrder = nullptr;

}  // namespace

void OnStart() {
  SetPlayingControls();
  stopRequested.store(0);
  const core::PulseJob job = PrepareRun();
  // No period can be formed below 1 Hz (a sum of 2,000,000 µs or more, a
  // negative or a zero sum): nothing to play, so back to idle at once.
  auto* order = static_cast<WorkerOrder*>(platform::MemAlloc(sizeof(WorkerOrder)));
  if (order == nullptr || job.frequencyHz < 1) {
    platform::MemFree(order);
    SetIdleControls();
    return;
  }
  order->job = job;
  order->run = BeginRun();
  const int thread = platform::ThreadStart(PulseWorker, order);
  if (thread == 0) {
    platform::MemFree(order);
    SetIdleControls();
    return;
  }
  newestWorker = thread;
  newestOrder = order;  // the worker's now; kept only for shutdown
}

void OnStop() {
  SetIdleControls();
  stopRequested.store(1);
  StopNewestRun();  // also wakes the waiting workers
}

void EndNewestWorker() {
  // ThreadEnd succeeds only before the worker has begun its final steps, in
  // which it frees the order itself; so exactly one of the two frees it.
  if (newestWorker != 0 && platform::ThreadRunning(newestWorker) &&
      platform::ThreadEnd(newestWorker)) {
    platform::MemFree(newestOrder);
  }
  newestWorker = 0;
  newestOrder = nullptr;
}

}  // namespace gui
