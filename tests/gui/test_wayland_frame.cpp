// The window natively on Wayland (weston, which draws no decorations): its
// own title bar with the whole caption and only a close box, the fixed size
// kept, the controls below the bar; and the end of its Wayland connection. Run
// by tests/e2e/wayland_frame.sh, which starts weston and sets WAYLAND_DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/controls.h"
#include "gui/main_window.h"
#include "platform/text_1251.h"
#include "platform/window.h"
#include "platform/window/window_qt_testing.h"

namespace {

using namespace gui;

QWidget* TitleBar() {
  return platform::TestWindowWidget()->findChild<QWidget*>("pulsegenTitleBar");
}

QString Caption() { return TitleBar()->findChild<QLabel*>("caption")->text(); }

class WaylandFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::WindowLayerInit(&error)) << error;
    ASSERT_TRUE(QGuiApplication::platformName().startsWith("wayland"))
        << QGuiApplication::platformName().toStdString();
  }
  void TearDown() override {
    platform::WindowClose(MainWindow);
    platform::WindowLayerEnd();
  }
};

TEST_F(WaylandFrame, OwnTitleBarWithWholeCaptionAndOnlyACloseBox) {
  ASSERT_TRUE(CreateMainWindow());
  QWidget* window = platform::TestWindowWidget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // The output's scale (weston --scale) reaches the window; the layout
  // below is in logical pixels all the same.
  const char* scale = std::getenv("PULSEGEN_OUTPUT_SCALE");
  ASSERT_NE(scale, nullptr);
  EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), std::atof(scale));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Прямоугольные импульсы"));
  QWidget* bar = TitleBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Caption(), QString::fromUtf8("Прямоугольные импульсы"));
  // One button only: the close box.
  const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->objectName(), "close");
  // The bar across the top, the client area of 300 x 150 below it, fixed.
  const int top = bar->height();
  EXPECT_GT(top, 10);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 300, top));
  EXPECT_EQ(window->size(), QSize(300, top + 150));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(platform::TestControlWidget(LabelPause)->geometry(), QRect(20, top + 10, 50, 30));
  EXPECT_EQ(platform::TestControlWidget(CheckLoop)->geometry(), QRect(200, top + 70, 100, 20));
  // The close box asks to close, as the compositor's close request does.
  while (platform::TestPollEvent().kind != platform::EventKind::None) {
  }
  buttons[0]->click();
  platform::WindowEvent e;
  do {
    e = platform::TestPollEvent();
  } while (e.kind == platform::EventKind::Other);
  EXPECT_EQ(e.kind, platform::EventKind::Close);
  EXPECT_EQ(platform::WindowExists(MainWindow), 1);  // only asked: still open
}

TEST_F(WaylandFrame, CaptionTooLongForTheBarEndsInAnEllipsis) {
  const std::string longCaption = platform::Utf8To1251(
      "Прямоугольные импульсы: очень длинный заголовок, который не помещается в окне");
  ASSERT_TRUE(platform::WindowOpen(MainWindow, 300, 150, longCaption));
  const QString shown = Caption();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(QString::fromUtf8(platform::Utf8From1251(longCaption)).startsWith(shown.chopped(1)));
  EXPECT_EQ(platform::TestWindowWidget()->size().width(), 300);
}

// The end of the toolkit's Wayland connection while both cores are busy, so
// that its reader threads are slow to run: one end in twenty hung for good
// in the toolkit's teardown before the layer brought its readers to rest
// first. Here ctest's bound turns a hang into a failure. wayland_frame.sh runs
// it in a process of its own, with the sanitizers' fast unwinding, which keeps
// the teardown's timing close to the plain build's.
// Two threads that keep both cores busy while they live.
class Hogs {
 public:
  Hogs() {
    for (int i = 0; i < 2; ++i)
      threads_.emplace_back([this] {
        while (busy_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Hogs() {
    busy_.store(false);
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> busy_{true};
  std::vector<std::thread> threads_;
};

TEST_F(WaylandFrame, EndsEveryTimeWhileTheMachineIsBusy) {
  Hogs hogs;
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(CreateMainWindow()) << round;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::TestWindowWidget())) << round;
    while (platform::TestPollEvent().kind != platform::EventKind::None) {
    }
    platform::WindowClose(MainWindow);
    platform::WindowLayerEnd();
    std::string error;
    ASSERT_TRUE(platform::WindowLayerInit(&error)) << error;
  }
}

}  // namespace
