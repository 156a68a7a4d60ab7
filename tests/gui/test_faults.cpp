// Injected faults along a whole run: for each kind of platform call a run
// makes (memory, thread start, sound load, sound play), fail each of its
// calls in turn, with the run started by a real click. Whatever failed, the
// run must end with idle controls, nothing playing and sound slot 0 empty;
// the sanitizer build's leak check sees that nothing was left behind.
#include <QPushButton>
#include <chrono>
#include <string>
#include <thread>

#include "gui/worker.h"
#include "platform/fault.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "window_fixture.h"

namespace {

using namespace gui;
using platform::FaultKind;

class FaultTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(platform::SoundLayerInit());
    platform::ControlSetText(FieldSize, "40");  // ms: short runs
    Pump();
  }
  void TearDown() override {
    for (FaultKind kind : kKinds) platform::FaultFailNth(kind, 0);
    platform::SoundLayerEnd();
    WindowTest::TearDown();
  }

  static constexpr FaultKind kKinds[] = {FaultKind::MemAlloc, FaultKind::ThreadStart,
                                         FaultKind::SoundLoad, FaultKind::SoundPlay};

  static bool Idle() { return W(ButtonStart)->isEnabled() && !W(ButtonStop)->isEnabled(); }

  // Clicks Start and plays the event loop until the run is over: the
  // controls idle and no worker left. False after 20 s (a hang).
  static bool RunToEnd() {
    QTest::mouseClick(W(ButtonStart), Qt::LeftButton);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      Pump();
      if (Idle() && platform::ThreadRecordCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < limit);
    return false;
  }
};

TEST_F(FaultTest, EveryFailingCallOfARunLeavesItIdleSilentAndEmpty) {
  for (FaultKind kind : kKinds) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
    // A clean run tells how many calls of this kind a run makes.
    platform::FaultFailNth(kind, 0);
    ASSERT_TRUE(RunToEnd());
    const int calls = platform::FaultCalls(kind);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(platform::SoundLoaded(kSoundSlot), 1) << "a clean run plays";
    platform::SoundFree(kSoundSlot);
    for (int nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth) + " of " + std::to_string(calls));
      platform::FaultFailNth(kind, nth);
      ASSERT_TRUE(RunToEnd());
      EXPECT_TRUE(Idle());
      EXPECT_EQ(platform::SoundPlaying(kSoundSlot), 0);
      EXPECT_EQ(platform::SoundLoaded(kSoundSlot), 0);
      // The failing call was reached, and a failure only ever cuts a run short.
      EXPECT_GE(platform::FaultCalls(kind), nth);
      EXPECT_LE(platform::FaultCalls(kind), calls);
    }
    platform::FaultFailNth(kind, 0);
  }
  // And afterwards a run plays again.
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(platform::SoundLoaded(kSoundSlot), 1);
}

}  // namespace
