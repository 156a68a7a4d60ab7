// Playback timing of the real program pieces, in one process: the real
// window layer (offscreen unless QT_QPA_PLATFORM says otherwise), the real
// sound layer (the sound server PULSE_SERVER names, or the user's), the
// real worker and the real Start/Stop commands.
//
//   worker start -> the play handed to the sound layer
//   click on Start -> the play handed to the sound layer
//   click on Stop -> the sound layer no longer playing
//   a 1000 ms run: start -> controls handed back (target 1000..1080 ms)
//   wake-ups of a worker waiting on a checked loop box (target <= 5 a second)
//   loop box unchecked -> the worker's end         (target <= 2 ms)
//
// What reaches the sink, and when, is measured at the sink by
// bench/sound_server.sh.
//
//   playback_bench [RUNS]
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/commands.h"
#include "gui/controls.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/settings.h"
#include "gui/worker.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window/window_qt_testing.h"
#include "support/wakeups.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Plays the event loop for one round: every pending event is dispatched.
void Serve() {
  for (;;) {
    const platform::WindowEvent e = platform::TestPollEvent();
    if (e.kind == platform::EventKind::None) return;
    if (e.kind == platform::EventKind::Control) gui::DispatchControlEvent(e.control);
  }
}

bool Idle() {
  return platform::TestControlWidget(gui::ButtonStart)->isEnabled() &&
         !platform::TestControlWidget(gui::ButtonStop)->isEnabled();
}

// Serves until slot 0 plays; returns the milliseconds from `start`, or -1
// after 5 s.
double ServeUntilAtDevice(Clock::time_point start) {
  for (;;) {
    Serve();
    if (platform::SoundPlaying(gui::kSoundSlot)) return MsSince(start);
    if (MsSince(start) > 5000) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void ServeUntil(bool (*done)()) {
  const auto start = Clock::now();
  while (!done() && MsSince(start) < 10000) {
    Serve();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void ServeFor(double ms) {
  const auto start = Clock::now();
  while (MsSince(start) < ms) {
    Serve();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void Click(int control) { QTest::mouseClick(platform::TestControlWidget(control), Qt::LeftButton); }

void SetLoop(bool on) {
  static_cast<QAbstractButton*>(platform::TestControlWidget(gui::CheckLoop))->setChecked(on);
}

void Report(const char* what, std::vector<double> values, const char* target) {
  std::sort(values.begin(), values.end());
  const double median = values[values.size() / 2];
  std::printf("%-44s median %8.2f ms  min %8.2f  max %8.2f   (%s)\n", what, median, values.front(),
              values.back(), target);
}

// A worker on the run the fields describe now, as Start starts it.
void StartWorker() {
  auto* order = static_cast<gui::WorkerOrder*>(platform::MemAlloc(sizeof(gui::WorkerOrder)));
  order->job = gui::PrepareRun();
  order->run = gui::BeginRun();
  platform::ThreadStart(gui::PulseWorker, order);
}

void BenchWorkerStart(int runs) {
  std::vector<double> toDevice;
  for (int i = 0; i < runs; ++i) {
    gui::SetPlayingControls();
    gui::stopRequested = 0;
    const auto start = Clock::now();
    StartWorker();
    toDevice.push_back(ServeUntilAtDevice(start));
    gui::OnStop();
    ServeUntil(Idle);
    ServeFor(20);
  }
  Report("worker start -> play handed to the layer", toDevice, "sink: bench/sound_server.sh");
}

void BenchClicks(int runs) {
  std::vector<double> startToDevice, stopToSilence;
  for (int i = 0; i < runs; ++i) {
    ServeFor(400);  // idle long enough for the sound layer to pause the device
    const auto start = Clock::now();
    Click(gui::ButtonStart);
    startToDevice.push_back(ServeUntilAtDevice(start));
    ServeFor(30);
    const auto stop = Clock::now();
    Click(gui::ButtonStop);
    while (platform::SoundPlaying(gui::kSoundSlot) && MsSince(stop) < 5000) Serve();
    stopToSilence.push_back(MsSince(stop));
    ServeUntil(Idle);
    ServeFor(20);
  }
  Report("click on Start -> play handed to the layer", startToDevice,
         "sink: bench/sound_server.sh");
  Report("click on Stop -> layer no longer playing", stopToSilence, "sink: bench/sound_server.sh");
}

void BenchHandBack(int runs) {
  std::vector<double> handBack;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    Click(gui::ButtonStart);
    Serve();
    ServeUntil([] { return !Idle(); });
    ServeUntil(Idle);
    handBack.push_back(MsSince(start));
    ServeFor(20);
  }
  Report("1000 ms run: click -> controls handed back", handBack, "target 1000..1080 ms");
}

// Blocks in the real event wait for `seconds`, as the program does between
// user actions.
void WaitEventsFor(double seconds) {
  // A changed text gives the field's event that ends the wait; the same
  // text again would give none.
  static int round = 0;
  const std::string text = (++round % 2) ? "999" : "1000";
  std::thread waker([seconds, text] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    platform::ControlSetText(gui::FieldSize, text);
  });
  for (;;) {
    const platform::WindowEvent e = platform::WaitEvent();
    if (e.kind == platform::EventKind::Control && e.control == gui::FieldSize) break;
  }
  waker.join();
}

// A worker held by a checked loop box: its wake-ups a second while the
// program waits for events, and the time from unchecking the box to the
// worker's end (its hand-back included).
void BenchLoopWait(int runs) {
  constexpr double kSeconds = 3.0;
  std::vector<double> wakeUps, ending;
  for (int i = 0; i < runs; ++i) {
    SetLoop(true);
    const std::set<int> before = testsupport::ThreadIds();
    Click(gui::ButtonStart);
    ServeUntilAtDevice(Clock::now());
    std::set<int> worker;
    for (int tid : testsupport::ThreadIds()) {
      if (before.count(tid) == 0) worker.insert(tid);
    }
    ServeFor(1100);  // past the run's length: the worker now only watches the box
    const testsupport::SwitchCounts switches = testsupport::ContextSwitches(worker);
    WaitEventsFor(kSeconds);
    wakeUps.push_back(static_cast<double>(testsupport::WakeUpsSince(switches)) / kSeconds);
    const auto uncheck = Clock::now();
    SetLoop(false);
    ServeUntil(Idle);
    ending.push_back(MsSince(uncheck));
    Click(gui::ButtonStop);
    ServeFor(50);
  }
  std::sort(wakeUps.begin(), wakeUps.end());
  std::printf("%-44s median %8.2f /s  max %8.2f   (target <= 5 /s)\n",
              "wake-ups of a worker on a checked loop box", wakeUps[wakeUps.size() / 2],
              wakeUps.back());
  Report("loop box unchecked -> worker ended", ending, "target <= 2 ms");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string error;
  if (!platform::WindowLayerInit(&error)) {
    std::fprintf(stderr, "playback_bench: %s\n", error.c_str());
    return 1;
  }
  platform::ThreadLayerInit();
  if (!platform::SoundLayerInit()) {
    std::fprintf(stderr, "playback_bench: no sound output\n");
    return 1;
  }
  gui::CreateMainWindow();
  gui::UpdateFrequencyReadout();
  ServeFor(50);
  {
    StartWorker();
    ServeUntilAtDevice(Clock::now());
    gui::OnStop();
    ServeUntil(Idle);
  }
  BenchWorkerStart(runs);
  BenchClicks(runs);
  BenchHandBack(std::max(3, runs / 3));
  BenchLoopWait(std::max(3, runs / 5));
  gui::EndNewestWorker();
  platform::WindowClose(gui::MainWindow);
  platform::ThreadLayerEnd();
  platform::SoundLayerEnd();
  platform::WindowLayerEnd();
  return 0;
}
