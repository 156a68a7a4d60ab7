// Start and Stop through the real event path (clicks on the real buttons,
// dispatched as the event loop does), and the exact order in which the
// controls change state, whether the main thread or a worker changes them.
#include <QEvent>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "gui/worker.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "window_fixture.h"

namespace {

using namespace gui;
using Change = std::pair<int, bool>;  // control, enabled afterwards

// Records every change of a control's enabled state, in order.
class EnabledLog : public QObject {
 public:
  EnabledLog() {
    for (int c = 0; c < ControlCount; ++c) {
      if (QWidget* w = platform::TestControlWidget(c)) {
        w->installEventFilter(this);
        controls_.emplace_back(w, c);
      }
    }
  }
  std::vector<Change> changes;

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) {
      for (const auto& [widget, number] : controls_) {
        if (widget == object) changes.emplace_back(number, widget->isEnabled());
      }
    }
    return false;
  }

 private:
  std::vector<std::pair<QWidget*, int>> controls_;
};

const std::vector<Change> kToPlaying = {{FieldPause, false},  {FieldPulse, false},
                                        {FieldSize, false},   {FieldRate, false},
                                        {ButtonStart, false}, {ButtonStop, true}};
const std::vector<Change> kToIdle = {{FieldPause, true}, {FieldPulse, true},  {FieldSize, true},
                                     {FieldRate, true},  {ButtonStop, false}, {ButtonStart, true}};

class CommandTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(platform::SoundLayerInit());
  }
  void TearDown() override {
    platform::SoundLayerEnd();
    WindowTest::TearDown();
  }

  static bool Idle() { return W(ButtonStart)->isEnabled() && !W(ButtonStop)->isEnabled(); }

  // Plays the event loop until `done` holds; false after 20 s (a hang).
  template <typename Done>
  static bool ServeUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static void Click(int control) { QTest::mouseClick(W(control), Qt::LeftButton); }
};

// A one-minute run started and stopped by clicks: Stop silences it, empties
// the slot and idles the controls at once, sets stopRequested, and the
// worker ends right away instead of waiting out its minute.
TEST_F(CommandTest, StopClickedEndsALongRunAtOnce) {
  platform::ControlSetText(FieldSize, "60000");
  Pump();
  Click(ButtonStart);
  ASSERT_TRUE(ServeUntil([] { return platform::SoundPlaying(kSoundSlot) == 1; }));
  EXPECT_FALSE(Idle());
  Click(ButtonStop);
  Pump();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(stopRequested.load(), 1);
  EXPECT_EQ(platform::SoundLoaded(kSoundSlot), 0);
  EXPECT_TRUE(ServeUntil([] { return platform::ThreadRecordCount() == 0; }));
  EXPECT_EQ(platform::SoundLoaded(kSoundSlot), 0);
}

// A click on Start turns the controls to playing in the set's order; the
// worker of the 40 ms run hands them back in the idle set's order.
TEST_F(CommandTest, ARunChangesTheControlsInOrder) {
  platform::ControlSetText(FieldSize, "40");
  Pump();
  EnabledLog log;
  Click(ButtonStart);
  ASSERT_TRUE(ServeUntil([] { return platform::ThreadRecordCount() == 0 && Idle(); }));
  std::vector<Change> expected = kToPlaying;
  expected.insert(expected.end(), kToIdle.begin(), kToIdle.end());
  EXPECT_EQ(log.changes, expected);
}

TEST_F(CommandTest, ControlSetsChangeInOrderFromEitherThread) {
  EnabledLog log;
  SetPlayingControls();
  EXPECT_EQ(log.changes, kToPlaying);
  log.changes.clear();
  SetIdleControls();
  EXPECT_EQ(log.changes, kToIdle);

  // From a worker, each change waits for the main thread to serve it.
  for (const auto& [setter, expected] :
       {std::pair{&SetPlayingControls, kToPlaying}, std::pair{&SetIdleControls, kToIdle}}) {
    log.changes.clear();
    std::atomic<bool> done{false};
    std::thread worker([&, setter = setter] {
      setter();
      done = true;
    });
    const bool served = ServeUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(log.changes, expected);
  }
}

}  // namespace
