// The playback worker on the real window and sound layers (offscreen Qt,
// the suite's private sound server): its lifetime against the loop box, Stop and
// shutdown, and what it leaves behind. Leaks show up in the sanitizer build.
#include <QAbstractButton>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "gui/commands.h"
#include "gui/worker.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "support/wakeups.h"
#include "window_fixture.h"

namespace {

using namespace gui;

class WorkerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(platform::SoundLayerInit());
    gui::pauseUs = 1000;
    gui::pulseUs = 1000;
  }
  void TearDown() override {
    platform::SoundLayerEnd();
    WindowTest::TearDown();
  }

  // Starts a worker on a job as Start would after setting the playing state.
  int StartWorker(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t sampleRate) {
    SetPlayingControls();
    gui::stopRequested = 0;
    auto* order = static_cast<gui::WorkerOrder*>(platform::MemAlloc(sizeof(gui::WorkerOrder)));
    order->job = {frequencyHz, durationMs, 127, sampleRate};
    order->run = gui::BeginRun();
    order_ = order;
    return platform::ThreadStart(gui::PulseWorker, order);
  }

  // Serves the worker's calls until `done` holds; false after 20 s (a hang).
  static bool ServeUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Pump();
    return true;
  }

  // Serves for about `ms` milliseconds of clock time.
  static void ServeFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    ServeUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  static void SetLoop(bool on) { static_cast<QAbstractButton*>(W(CheckLoop))->setChecked(on); }

  static bool Idle() { return W(ButtonStart)->isEnabled() && !W(ButtonStop)->isEnabled(); }
  static bool Playing() { return !W(ButtonStart)->isEnabled() && W(ButtonStop)->isEnabled(); }

  gui::WorkerOrder* order_ = nullptr;
};

TEST_F(WorkerTest, SinglePlayRunsItsLengthThenHandsBack) {
  const auto start = std::chrono::steady_clock::now();
  const int worker = StartWorker(500, 100, 44100);
  ASSERT_GE(worker, 1);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));  // at least its 100 ms
  EXPECT_TRUE(Idle());
  EXPECT_EQ(gui::stopRequested.load(), 1);
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 1);  // played once, stays loaded
}

TEST_F(WorkerTest, StopEndsASinglePlayWithinAPass) {
  const int worker = StartWorker(500, 60000, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  gui::OnStop();
  EXPECT_EQ(gui::stopRequested.load(), 1);
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
}

TEST_F(WorkerTest, CheckedLoopKeepsTheWorkerUntilUncheckedThenFinishesItsPass) {
  SetLoop(true);
  const int worker = StartWorker(500, 20, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  gui::stopRequested = 1;
  ServeFor(100);  // far past its 20 ms, and a stop asked for
  EXPECT_TRUE(platform::ThreadRunning(worker));
  EXPECT_TRUE(Playing());
  EXPECT_EQ(platform::SoundPlaying(gui::kSoundSlot), 1);  // 20 ms image, looping
  SetLoop(false);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(gui::stopRequested.load(), 1);
  // The loop finished its pass and stopped by itself before the hand-back.
  EXPECT_EQ(platform::SoundPlaying(gui::kSoundSlot), 0);
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 1);
}

TEST_F(WorkerTest, LoopUncheckedWithoutStopEndsTheRunAndTheLoop) {
  SetLoop(true);
  const auto start = std::chrono::steady_clock::now();
  const int worker = StartWorker(500, 150, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  SetLoop(false);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(platform::SoundPlaying(gui::kSoundSlot), 0) << "handed back over a sound";
}

// A loop whose box is unticked after its run's length (1 s) has passed
// plays the pass being heard to the end of its image: meanwhile (about
// 0.7 s) the controls stay playing, and Stop silences it.
TEST_F(WorkerTest, LoopUncheckedPlaysItsPassOutWithStopEnabled) {
  SetLoop(true);
  const int worker = StartWorker(500, 1000, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  ServeFor(1300);
  SetLoop(false);
  ServeFor(100);
  EXPECT_TRUE(platform::ThreadRunning(worker));
  EXPECT_TRUE(Playing()) << "idle over a sound that nobody could stop";
  EXPECT_EQ(platform::SoundPlaying(gui::kSoundSlot), 1);
  gui::OnStop();
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
  EXPECT_TRUE(Idle());
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
}

// Start, then Stop while the image is still being built (44 MB here): the
// run never loads, so nothing plays.
TEST_F(WorkerTest, StopDuringTheBuildNeverLoadsTheImage) {
  const int worker = StartWorker(500, 1000000, 44100);
  gui::OnStop();
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
  EXPECT_TRUE(Idle());
}

// The process's peak resident memory so far, in KiB (VmHWM).
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Stopped at once, a run that would build a 2 GB image gives the build up
// within a piece or two: the process never holds more than a sliver of it,
// and the memory is free again long before a whole build could end.
TEST_F(WorkerTest, StopDuringAHugeBuildGivesItUp) {
  const long before = PeakResidentKiB();
  ASSERT_GT(before, 0);
  const int worker = StartWorker(500, 1000000, 2000000);  // 2,000,000,000 samples
  gui::OnStop();
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_LT(PeakResidentKiB() - before, 256 * 1024) << "KiB more at the peak";
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
  EXPECT_TRUE(Idle());
}

// Start, Stop, Start while the first run still builds its 44 MB image: only
// the second, short run plays, and the stopped first run's worker ends
// although the second Start cleared stopRequested.
TEST_F(WorkerTest, StartStopStartPlaysOnlyTheSecondRun) {
  const int first = StartWorker(500, 1000000, 44100);
  gui::OnStop();
  const int second = StartWorker(500, 300, 44100);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(first); }));
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(second); }));
  // Had the first run loaded its 1000 s sound after the second, it would
  // still play; the second run's 300 ms sound has ended by now.
  EXPECT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 0; }));
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 1);
  EXPECT_TRUE(Idle());
}

// A run looping on a checked box is stopped, a newer one starts and loops;
// unchecking the box releases the old worker, which must leave the newer
// run's controls, stopRequested and sound alone.
TEST_F(WorkerTest, OlderWorkerLeavesTheNewerRunAlone) {
  SetLoop(true);
  const int older = StartWorker(500, 20, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  gui::OnStop();
  const int newer = StartWorker(500, 60000, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  SetLoop(false);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(older); }));
  ServeFor(50);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(gui::stopRequested.load(), 0);
  EXPECT_TRUE(platform::ThreadRunning(newer));
  EXPECT_EQ(platform::SoundPlaying(gui::kSoundSlot), 1);
  gui::OnStop();
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(newer); }));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
}

// A worker held by a checked loop box sleeps until something changes: no
// polling (a 1 ms poll would be about 1000 wake-ups a second). Unchecking the
// box wakes it at once.
TEST_F(WorkerTest, WorkerWaitingOnTheLoopBoxSleeps) {
  SetLoop(true);
  const std::set<int> before = testsupport::ThreadIds();
  const int worker = StartWorker(500, 20, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  std::set<int> started;
  for (int tid : testsupport::ThreadIds()) {
    if (before.count(tid) == 0) started.insert(tid);
  }
  ASSERT_EQ(started.size(), 1u) << "expected the worker as the one new thread";
  ServeFor(50);  // past its 20 ms
  // The worker needs nothing of the main thread while it waits.
  const testsupport::SwitchCounts switches = testsupport::ContextSwitches(started);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(testsupport::WakeUpsSince(switches), 5u);
  EXPECT_TRUE(platform::ThreadRunning(worker));
  SetLoop(false);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
}

TEST_F(WorkerTest, LoopCheckedDuringASinglePlayHoldsTheWorker) {
  const int worker = StartWorker(500, 30, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  SetLoop(true);
  ServeFor(150);
  EXPECT_TRUE(platform::ThreadRunning(worker));
  EXPECT_TRUE(Playing());
  SetLoop(false);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
}

TEST_F(WorkerTest, EndedWhileWaitingTouchesNothingAndLeavesTheJob) {
  SetLoop(true);
  const int worker = StartWorker(500, 10, 44100);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(gui::kSoundSlot) == 1; }));
  ASSERT_EQ(platform::ThreadEnd(worker), 1);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Playing());                   // no hand-back
  EXPECT_EQ(gui::stopRequested.load(), 0);  // not touched
  platform::MemFree(order_);                // the ender's to release
}

TEST_F(WorkerTest, RefusedJobIsFreedAndLeavesTheControls) {
  // 30000 Hz at 44100 Hz: above round(0.6 × 44100) = 26460.
  const int worker = StartWorker(30000, 100, 44100);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Playing());
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
  EXPECT_EQ(gui::stopRequested.load(), 0);
}

TEST_F(WorkerTest, UnbuildableImageHandsBackWithoutPlaying) {
  const int worker = StartWorker(0, 100, 0);  // no period can be formed
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
}

// A run whose sound cannot start hands back at once instead of showing
// "playing" over silence for its length (60 s here: ServeUntil's 20 s
// bound would catch a worker that waited it out).
TEST_F(WorkerTest, FailedLoadHandsBackAtOnce) {
  // 500 Hz at 500000 Hz is a valid train but no output plays that rate.
  const int worker = StartWorker(500, 60'000, 500000);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(gui::stopRequested.load(), 1);
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
}

// The same when the sound is lost on the way (no server to play it), even
// with the loop box checked: nothing plays, so nothing is waited for.
TEST_F(WorkerTest, LostSoundHandsBackAtOnceEvenLooped) {
  platform::SoundLayerEnd();
  setenv("PULSE_SERVER", "unix:/nonexistent/pulsegen-no-server", 1);
  ASSERT_TRUE(platform::SoundLayerInit());
  SetLoop(true);
  const int worker = StartWorker(500, 60'000, 44100);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 0);
}

// The window closed under a running worker: the controls are left alone,
// and the rest of the run goes on as usual: its sound plays, its length is
// waited out, stopRequested is set and everything is freed (the sanitizer
// build's leak check sees the order and the image).
TEST_F(WorkerTest, WindowGoneMeansNoHandBackButTheRunGoesOn) {
  const auto start = std::chrono::steady_clock::now();
  const int worker = StartWorker(500, 40, 44100);
  platform::WindowClose(MainWindow);
  ASSERT_TRUE(ServeUntil([&] { return !platform::ThreadRunning(worker); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(gui::stopRequested.load(), 1);
  EXPECT_EQ(platform::SoundLoaded(gui::kSoundSlot), 1);
  EXPECT_EQ(platform::WindowExists(MainWindow), 0);
  EXPECT_EQ(W(ButtonStart), nullptr);
}

}  // namespace
