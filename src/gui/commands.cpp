#include "gui/commands.h"

#include <algorithm>
#include <string>

#include "core/wave.h"
#include "gui/last_run.h"
#include "gui/main_window.h"
#include "gui/settings.h"
#include "gui/texts.h"
#include "gui/worker.h"
#include "platform/memory.h"
#include "platform/text_1251.h"
#include "platform/thread.h"

namespace gui {
namespace {

// The newest worker and its order; earlier workers are forgotten.
int newestWorker = 0;  // thread number, 0 before the first Start
WorkerOrder* newestOrder = nullptr;

// What the mixer calls the run's sound, in the window's language: the
// train's frequency as heard, "501,14 Гц" (or "501.14 Hz") for 88 samples
// at 44100 Hz. Into `name` as UTF-8, cut short to fit.
void NameTheSound(const core::PulseJob& job, char (&name)[sizeof WorkerOrder::mediaName]) {
  const std::int32_t period = core::TrainPeriod(job.frequencyHz, job.sampleRate);
  if (period <= 0) return;
  const auto [whole, hundredths] = Decimal2(static_cast<double>(job.sampleRate) / period);
  const std::string text = platform::Utf8From1251(Fill(Tr(kTextStreamName), {whole, hundredths}));
  text.copy(name, std::min(text.size(), sizeof name - 1));
}

// A Start that plays nothing: one line says why, the tip keeps it and shows
// at once, and the controls go back to idle.
void Refuse(const char* reason, LastRun outcome, core::TrainStatus why = core::TrainStatus::Ok) {
  ReportRefusal(reason);
  SetIdleControls();
  RecordLastRun(outcome, why);
}

}  // namespace

void OnStart() {
  SetPlayingControls();
  stopRequested.store(0);
  core::TrainStatus status = core::TrainStatus::Ok;
  const core::PulseJob job = PrepareRun(&status);
  RecordLastRun(LastRun::Plays);
  // No period can be formed below 1 Hz (a sum of 2,000,000 µs or more, a
  // negative or a zero sum), the frequency being taken before the
  // corrections: nothing to play.
  if (job.frequencyHz < 1) {
    Refuse(core::TrainRefusalReason(status), LastRun::NoTrain, status);
    return;
  }
  auto* order = static_cast<WorkerOrder*>(platform::MemAlloc(sizeof(WorkerOrder)));
  if (order == nullptr) {
    Refuse(core::WaveStatusReason(core::WaveStatus::NoMemory), LastRun::NoMemory);
    return;
  }
  order->job = job;
  order->run = BeginRun();
  NameTheSound(job, order->mediaName);
  const int thread = platform::ThreadStart(PulseWorker, order);
  if (thread == 0) {
    platform::MemFree(order);
    Refuse("no thread can be started to play the sound", LastRun::NoThread);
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
