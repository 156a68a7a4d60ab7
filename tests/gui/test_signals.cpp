// Ending from outside: SIGTERM, SIGINT and SIGHUP arrive as a close request,
// the second of them ends the process at once, and one that was ignored when
// the program started stays ignored. Signal dispositions belong to the whole
// process, so each case runs in a child process of its own (a death test).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/window.h"
#include "platform/window/window_qt_testing.h"

namespace {

// Handles events for up to `ms` milliseconds; true once a close request came.
bool CloseRequestWithin(int ms) {
  for (int i = 0; i < ms; ++i) {
    for (platform::WindowEvent e = platform::TestPollEvent(); e.kind != platform::EventKind::None;
         e = platform::TestPollEvent()) {
      if (e.kind == platform::EventKind::Close) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void StartLayer() {
  if (!platform::WindowLayerInit(nullptr)) _exit(10);
  platform::WindowCloseOnSignals();
  alarm(60);  // a child that hangs fails its test instead of holding it up
}

class EndSignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(EndSignal, FirstIsACloseRequestSecondEndsAtOnce) {
  const int number = GetParam();
  EXPECT_EXIT(
      {
        StartLayer();
        raise(number);
        if (!CloseRequestWithin(5000)) _exit(2);
        raise(number);
        _exit(3);  // still alive after the second
      },
      ::testing::KilledBySignal(number), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(EndSignals, OneIgnoredAtStartStaysIgnoredTheOthersStillWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        StartLayer();
        raise(SIGHUP);
        if (CloseRequestWithin(300)) _exit(2);
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN) _exit(3);
        raise(SIGTERM);
        _exit(CloseRequestWithin(5000) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EndSignals, CloseTheMessageBoxThatIsShowing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartLayer();
        QTimer::singleShot(100, [] { raise(SIGTERM); });
        platform::ShowMessageBox("caption", "text");  // returns once closed
        _exit(CloseRequestWithin(5000) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
