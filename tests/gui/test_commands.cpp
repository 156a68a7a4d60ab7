// Start and Stop through the real event path (clicks on the real buttons,
// dispatched as the event loop does), and the exact order in which the
// controls change state, whether the main thread or a worker changes them.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "gui/readout_tip.h"
#include "gui/worker.h"
#include "platform/fault.h"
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

// A Start that plays nothing says why: one line on standard error in
// pulsegen-wav's words, and the readout's tip says the last Start played
// nothing, and why, until a Start plays again; the tip shows at once at
// the readout, without the pointer resting there.
struct RefusedCase {
  const char *pause, *pulse, *size;
  platform::FaultKind fault;  // made to fail at its call `nth` (0: none)
  int nth;
  const char* error;  // what standard error gets
  const char* tip;    // the tip's last line, UTF-8
};

const RefusedCase kRefused[] = {
    {"0", "0", "1000", platform::FaultKind::MemAlloc, 0,
     "pulsegen: refused: no pulse period can be formed: 1000000 / (pause + pulse) must give at "
     "least 1 Hz and at most the sample rate\n",
     "Последний пуск не прозвучал: пауза + импульс = 0"},
    {"2000000", "1000", "1000", platform::FaultKind::MemAlloc, 0,
     "pulsegen: refused: no pulse period can be formed: 1000000 / (pause + pulse) must give at "
     "least 1 Hz and at most the sample rate\n",
     "Последний пуск не прозвучал: частота ниже 1 Гц (пауза + импульс от 2000000 мкс)"},
    {"1000", "1000", "49000000", platform::FaultKind::MemAlloc, 0,
     "pulsegen: refused: the image would exceed 2 GiB: lower the size (ms) or the sample rate\n",
     "Последний пуск не прозвучал: звук больше 2 ГиБ"},
    {"1000", "1000", "40", platform::FaultKind::MemAlloc, 2,  // the image, in the worker
     "pulsegen: refused: not enough memory for the image: lower the size (ms) or the sample "
     "rate\n",
     "Последний пуск не прозвучал: не хватило памяти для звука"},
    {"1000", "1000", "40", platform::FaultKind::ThreadStart, 1,
     "pulsegen: refused: no thread can be started to play the sound\n",
     "Последний пуск не прозвучал: не запустился поток воспроизведения"},
    {"1000", "1000", "40", platform::FaultKind::SoundLoad, 1,
     "pulsegen: sound: cannot load the sound (injected fault)\n",
     "Последний пуск не прозвучал: вывод звука отказал: cannot load the sound (injected fault)"},
};

std::string LastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

// Standard error without what Qt's offscreen platform says of a tip it
// cannot raise.
std::string WithoutPlatformNotes(std::string text) {
  const std::string note = "This plugin does not support raise()\n";
  for (std::size_t at; (at = text.find(note)) != std::string::npos;) text.erase(at, note.size());
  return text;
}

// The tooltip-styled window that shows the readout's tip on its own, while
// it shows.
const QLabel* ShownTip() {
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowType() == Qt::ToolTip) {
      if (const auto* label = qobject_cast<const QLabel*>(w)) return label;
    }
  }
  return nullptr;
}

TEST_F(CommandTest, StartThatPlaysNothingSaysWhy) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(std::string(c.pause) + "/" + c.pulse + "/" + c.size + " fault " +
                 std::to_string(c.nth));
    SetFieldsQuietly(c.pause, c.pulse, c.size, "44100");
    if (const QLabel* shown = ShownTip()) const_cast<QLabel*>(shown)->hide();
    platform::FaultFailNth(c.fault, c.nth);
    ::testing::internal::CaptureStderr();
    Click(ButtonStart);
    ASSERT_TRUE(ServeUntil([] { return platform::ThreadRecordCount() == 0 && Idle(); }));
    EXPECT_EQ(WithoutPlatformNotes(::testing::internal::GetCapturedStderr()), c.error);
    platform::FaultFailNth(c.fault, 0);
    EXPECT_EQ(LastLine(platform::Utf8From1251(ReadoutTipText())), c.tip);
    ASSERT_TRUE(ServeUntil([] { return ShownTip() != nullptr; })) << "the tip is not shown";
    EXPECT_EQ(LastLine(ShownTip()->text().toStdString()), c.tip);
    // At the readout: just below it, from its centre (the toolkit sets a
    // tip a few pixels right of its point, and moves a wide one left to
    // stay on the screen).
    const QWidget* readout = W(LabelFrequency);
    const QPoint below = readout->mapToGlobal(QPoint(readout->width() / 2, readout->height()));
    // Where it was placed (the offscreen platform adds a frame of its own).
    const QRect at(ShownTip()->pos(), ShownTip()->size());
    EXPECT_TRUE(at.top() >= below.y() && at.top() <= below.y() + 48 &&
                at.left() <= below.x() + 16 && at.right() >= below.x())
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " against "
        << below.x() << "," << below.y();
    EXPECT_GE(at.width(), ShownTip()->minimumSizeHint().width()) << "its text is cut";
    EXPECT_GE(at.height(), ShownTip()->minimumSizeHint().height()) << "its text is cut";
    const QRect screen = readout->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(at))
        << "off the screen " << screen.width() << "x" << screen.height() << ": " << at.x() << ","
        << at.y() << " " << at.width() << "x" << at.height();
    // It stays while the pointer leaves the button and clicks elsewhere, as
    // a user's does right after the click (a tooltip would go at once).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(W(ButtonStart), &leave);
    QTest::mouseClick(W(LabelSize), Qt::LeftButton);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    ServeUntil([until] { return std::chrono::steady_clock::now() > until; });
    EXPECT_NE(ShownTip(), nullptr) << "the tip went when the pointer left";
  }
  // A Start that plays takes the line away.
  SetFieldsQuietly("1000", "1000", "40", "44100");
  Click(ButtonStart);
  ASSERT_TRUE(ServeUntil([] { return platform::ThreadRecordCount() == 0 && Idle(); }));
  EXPECT_EQ(platform::Utf8From1251(ReadoutTipText()),
            "период 88 отсчётов (44 высоких) при 44100 Гц = 501,14 Гц");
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
