// Soak: many whole runs of the real program pieces in one process (the real
// window layer offscreen, the real sound layer, the real worker and
// commands), watching the heap for slow leaks.
//
//   soak RUNS LOOP_SECONDS [ALLOWED_KB]
//
// First RUNS short runs (2 ms each) are started by a click and waited out to
// their end; then one long looped run plays for LOOP_SECONDS while the loop
// box is toggled every 100 ms, and is stopped. The heap in use (the bytes the
// process holds from malloc, counted call by call: live_heap.cpp) is sampled
// throughout, the resident size shown beside it. In each part, after a
// warm-up (its first tenth: caches settle, the looped image loads), the heap
// in use may grow by at most ALLOWED_KB (64 KB unless told; -1: no bound,
// for the sanitizer builds, which count nothing); exit status 1 otherwise,
// or when a run hangs. A 2 ms run is over before the sound server has
// answered for its stream, so the runs also catch a stream that the layer
// ends too early to be let go. Such a stream is held until the server
// answers for it; on a busy machine the server falls behind the runs and
// tens of them wait at once, tens of kB that are given back once it catches
// up. So the runs' heap is read at two quiet points, after the warm-up and
// after the last run, each time once the server has caught up (Settle): a
// leak stays, a backlog does not. The bound is on the heap, not the resident
// size or malloc's own statistics: the allocator's arenas and per-thread
// caches, the thread-stack cache and the sound library's shared memory pool
// move those by tens of kB on a busy machine without any leak.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "gui/commands.h"
#include "gui/controls.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/settings.h"
#include "gui/worker.h"
#include "live_heap.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window/window_qt_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

// The heap the process holds, in kB (live_heap.cpp counts it).
long HeapKb() { return LiveHeapBytes() / 1024; }

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Plays the event loop for one round: every pending event is dispatched.
void Serve() {
  for (;;) {
    const platform::WindowEvent e = platform::TestPollEvent();
    if (e.kind == platform::EventKind::None) return;
    if (e.kind == platform::EventKind::Control) gui::DispatchControlEvent(e.control);
  }
}

QWidget* W(int control) { return platform::TestControlWidget(control); }

bool Idle() { return W(gui::ButtonStart)->isEnabled() && !W(gui::ButtonStop)->isEnabled(); }

void Click(int control) { QTest::mouseClick(W(control), Qt::LeftButton); }

// Serves until `done` holds; false after 10 s.
template <typename Done>
bool ServeUntil(Done done) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  // Serve first: a click waits in the event queue until it is dispatched.
  for (;;) {
    Serve();
    if (done()) return true;
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The lowest heap in use, in kB, while no run is started: events are
// served until the reading has not fallen for 2 s (the sound server has
// answered for every stream it owed an answer), or until it is down to
// `enoughKb`, for at most 30 s.
long Settle(long enoughKb) {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  long lowest = HeapKb();
  auto lastFall = Clock::now();
  while (lowest > enoughKb && Clock::now() - lastFall < std::chrono::seconds(2) &&
         Clock::now() < limit) {
    Serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (const long now = HeapKb(); now < lowest) {
      lowest = now;
      lastFall = Clock::now();
    }
  }
  return lowest;
}

void SetSize(const char* text) {
  platform::ControlSetText(gui::FieldSize, text);
  Serve();
}

}  // namespace

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 10000;
  const double loopSeconds = argc > 2 ? std::atof(argv[2]) : 600.0;
  const long allowedKb = argc > 3 ? std::atol(argv[3]) : 64;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string error;
  if (!platform::WindowLayerInit(&error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  platform::ThreadLayerInit();
  if (!platform::SoundLayerInit()) {
    std::fprintf(stderr, "soak: no sound output\n");
    return 1;
  }
  gui::CreateMainWindow();
  gui::UpdateFrequencyReadout();
  SetSize("2");

  // Thread numbers only grow: two probes around the runs count the workers.
  const int firstProbe = platform::ThreadStart([](void*) { return 0; }, nullptr);
  const long warmUp = runs / 10;
  long baselineKb = -1;
  for (long i = 0; i < runs; ++i) {
    Click(gui::ButtonStart);
    if (!ServeUntil([] { return Idle() && platform::ThreadRecordCount() == 0; })) {
      std::fprintf(stderr, "soak: run %ld did not end\n", i);
      return 1;
    }
    if (i + 1 == warmUp) baselineKb = Settle(std::numeric_limits<long>::min());
    if ((i + 1) % (runs / 10 > 0 ? runs / 10 : 1) == 0) {
      std::printf("%6ld runs: heap %ld kB, RSS %ld kB\n", i + 1, HeapKb(), ResidentKb());
    }
  }
  if (baselineKb < 0) baselineKb = Settle(std::numeric_limits<long>::min());
  // A bound of -1 counts nothing: there the wait needs no end of its own.
  const long finalKb =
      Settle(allowedKb < 0 ? std::numeric_limits<long>::max() : baselineKb + allowedKb);

  const int lastProbe = platform::ThreadStart([](void*) { return 0; }, nullptr);
  if (lastProbe - firstProbe - 1 != runs) {
    std::fprintf(stderr, "soak: %d runs started, not %ld\n", lastProbe - firstProbe - 1, runs);
    return 1;
  }

  const long runsGrowth = finalKb - baselineKb;
  std::printf(
      "%ld runs: heap %ld kB once settled after %ld of warm-up, %ld kB once settled "
      "after the last: growth %ld kB\n",
      runs, baselineKb, warmUp, finalKb, runsGrowth);

  // One looped run longer than the soak, its box toggled again and again.
  // Its own warm-up is its first tenth, which holds the load of its image,
  // and at least 12 s: the stream keeps 5 s queued on the sound server and
  // tops it up in 4 s pieces, in blocks of the client library's shared
  // memory pool, whose pages are first touched while that queue fills and
  // turns over once.
  SetSize(std::to_string(static_cast<long>(loopSeconds * 2000) + 60000).c_str());
  auto* loop = static_cast<QAbstractButton*>(W(gui::CheckLoop));
  loop->setChecked(true);
  Click(gui::ButtonStart);
  const auto start = Clock::now();
  const auto loopWarmUp = std::chrono::duration<double>(std::max(loopSeconds / 10, 12.0));
  auto nextReport = start;
  long loopBaselineKb = -1, loopPeakKb = 0;
  while (Clock::now() - start < std::chrono::duration<double>(loopSeconds)) {
    loop->toggle();
    const auto until = Clock::now() + std::chrono::milliseconds(100);
    while (Clock::now() < until) {
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (Clock::now() - start < loopWarmUp) continue;
    if (loopBaselineKb < 0) loopBaselineKb = HeapKb();
    loopPeakKb = std::max(loopPeakKb, HeapKb());
    if (Clock::now() >= nextReport) {
      std::printf("loop %5.0f s: heap %ld kB, RSS %ld kB, playing %d\n",
                  std::chrono::duration<double>(Clock::now() - start).count(), HeapKb(),
                  ResidentKb(), platform::SoundPlaying(gui::kSoundSlot));
      nextReport += std::chrono::seconds(60);
    }
  }
  loop->setChecked(false);
  Click(gui::ButtonStop);
  const bool ended = ServeUntil([] { return Idle() && platform::ThreadRecordCount() == 0; });
  const long loopGrowth = loopPeakKb - loopBaselineKb;
  std::printf("looped run of %.0f s: heap %ld kB after its warm-up, peak %ld kB: growth %ld kB\n",
              loopSeconds, loopBaselineKb, loopPeakKb, loopGrowth);

  gui::EndNewestWorker();
  platform::WindowClose(gui::MainWindow);
  platform::ThreadLayerEnd();
  platform::SoundLayerEnd();
  platform::WindowLayerEnd();
  const bool bounded = allowedKb < 0 || (runsGrowth <= allowedKb && loopGrowth <= allowedKb);
  std::printf("end: heap %ld kB, RSS %ld kB (allowed growth of heap: %ld kB in each part)\n",
              HeapKb(), ResidentKb(), allowedKb);
  return ended && bounded ? 0 : 1;
}
