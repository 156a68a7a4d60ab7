// The Win32 window backend without a display (Wine's null driver): calls
// from other threads, numbers not in use, the events of the controls, the
// check box's mirror, and the English catalogue's look-ups.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "gui/text_1251_literal.h"
#include "platform/window.h"
#include "platform/window_win32/window_win32_testing.h"

namespace {

using platform::ControlKind;
using platform::EventKind;

constexpr int kField = 1, kButton = 3, kLabel = 0, kCheck = 10;
constexpr int kFirstChildId = 100;  // control N is the child window with id 100 + N

// A program text (Windows-1251) as a string to compare.
std::string T(const char* text1251) { return text1251; }

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(platform::WindowLayerInit(&error), 1);
    ASSERT_EQ(platform::WindowOpen(0, 300, 150, "test"), 1);
    ASSERT_EQ(platform::ControlCreate(kLabel, ControlKind::Label, 20, 10, 50, 30, "label", 0), 1);
    ASSERT_EQ(platform::ControlCreate(kField, ControlKind::DigitField, 20, 50, 50, 20, "1", 0), 1);
    ASSERT_EQ(platform::ControlCreate(kButton, ControlKind::PushButton, 20, 100, 50, 20, "go", 0),
              1);
    ASSERT_EQ(platform::ControlCreate(kCheck, ControlKind::CheckBox, 200, 70, 100, 20, "box", 0),
              1);
    while (platform::TestPollEvent().kind != EventKind::None) {
    }
  }
  void TearDown() override {
    platform::WindowClose(0);
    platform::WindowLayerEnd();
  }

  // The control's own window, found as a user's tool would find it.
  static HWND Child(const wchar_t* className, const wchar_t* text) {
    return FindWindowExW(FindWindowW(L"pulsegen.window", nullptr), nullptr, className, text);
  }
};

TEST_F(Win32WindowTest, NumbersNotInUseDoNothingAndGiveZero) {
  EXPECT_EQ(platform::WindowOpen(0, 300, 150, "again"), 0);
  EXPECT_EQ(platform::WindowOpen(1, 300, 150, "other"), 0);
  EXPECT_EQ(platform::ControlCreate(kField, ControlKind::Label, 0, 0, 1, 1, "twice", 0), 0);
  EXPECT_EQ(platform::ControlCreate(-1, ControlKind::Label, 0, 0, 1, 1, "x", 0), 0);
  EXPECT_EQ(platform::ControlCreate(platform::kMaxControls, ControlKind::Label, 0, 0, 1, 1, "x", 0),
            0);
  std::string text = "left over";
  EXPECT_EQ(platform::ControlGetText(5, &text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(platform::ControlEnable(5, 0), 0);
  EXPECT_EQ(platform::ControlIsEnabled(5), 0);
  EXPECT_EQ(platform::ControlSetText(-3, "x"), 0);
  EXPECT_EQ(platform::ControlIsChecked(kField), 0);
  EXPECT_EQ(platform::WindowClose(2), 0);
  EXPECT_EQ(platform::WindowExists(0), 1);
}

TEST_F(Win32WindowTest, AFieldReportsTheProgramsTextAsTypedTextAndALabelNothing) {
  ASSERT_EQ(platform::ControlSetText(kLabel, "new label"), 1);
  EXPECT_EQ(platform::TestPollEvent().kind, EventKind::None);
  ASSERT_EQ(platform::ControlSetText(kField, "12x"), 1);
  const platform::WindowEvent e = platform::TestPollEvent();
  EXPECT_EQ(e.kind, EventKind::Control);
  EXPECT_EQ(e.control, kField);
  std::string text;
  ASSERT_EQ(platform::ControlGetText(kField, &text), 1);
  EXPECT_EQ(text, "12x");  // the program's own texts go in unchanged
}

TEST_F(Win32WindowTest, ClicksAreEventsAndTheCheckBoxMirrorFollowsIt) {
  SendMessageW(Child(L"Button", L"go"), BM_CLICK, 0, 0);
  platform::WindowEvent e = platform::TestPollEvent();
  EXPECT_EQ(e.kind, EventKind::Control);
  EXPECT_EQ(e.control, kButton);
  HWND box = Child(L"Button", L"box");
  ASSERT_NE(box, nullptr);
  SendMessageW(box, BM_CLICK, 0, 0);
  e = platform::TestPollEvent();
  EXPECT_EQ(e.control, kCheck);
  // Read from another thread, without a round trip to this one.
  int seen = -1;
  std::thread([&seen] { seen = platform::ControlIsChecked(kCheck); }).join();
  EXPECT_EQ(seen, 1);
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(platform::ControlIsChecked(kCheck), 0);
  SendMessageW(box, BM_CLICK, 0, 0);
  ASSERT_EQ(platform::ControlIsChecked(kCheck), 1);
  platform::WindowClose(0);
  EXPECT_EQ(platform::ControlIsChecked(kCheck), 0);  // gone, so unchecked
}

// Screen readers name a field by the static text just before it in the
// z-order (the text a field has of its own is its value): each field's
// label must stand there, also a label made after its field.
TEST_F(Win32WindowTest, ALabelStandsJustBeforeTheFieldItNames) {
  constexpr int kLater = 5;
  ASSERT_EQ(platform::ControlCreate(2, ControlKind::DigitField, 80, 50, 50, 20, "2", 0), 1);
  ASSERT_EQ(platform::ControlCreate(kLater, ControlKind::Label, 80, 10, 50, 30, "later", 0), 1);
  ASSERT_EQ(platform::ControlSetLabel(kField, kLabel), 1);
  ASSERT_EQ(platform::ControlSetLabel(2, kLater), 1);
  // Edit controls keep their text to themselves: found by their child id.
  HWND window = FindWindowW(L"pulsegen.window", nullptr);
  const auto before = [window](int control) {
    return GetWindow(GetDlgItem(window, kFirstChildId + control), GW_HWNDPREV);
  };
  EXPECT_EQ(before(kField), Child(L"Static", L"label"));
  EXPECT_EQ(before(2), Child(L"Static", L"later"));
  EXPECT_EQ(platform::ControlSetLabel(kField, kButton), 0);  // a button names nothing
}

// A worker's calls return only once the main thread has served them, which
// it does inside a message box's own loop too; the box is then closed from
// the worker, as a user would close it.
TEST_F(Win32WindowTest, OtherThreadsAreServedInsideAMessageBox) {
  std::atomic<int> disabled{-1}, enabledAfter{-1};
  std::thread worker([&] {
    disabled = platform::ControlEnable(kButton, 0);
    enabledAfter = platform::ControlIsEnabled(kButton);
    HWND box = nullptr;
    while ((box = FindWindowW(L"#32770", L"box caption")) == nullptr) Sleep(10);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(platform::ShowMessageBox("box caption", "box text"), 1);
  worker.join();
  EXPECT_EQ(disabled.load(), 1);
  EXPECT_EQ(enabledAfter.load(), 0);
  EXPECT_EQ(platform::ControlIsEnabled(kButton), 0);
}

// A caller waiting on the main thread is released with 0 when the layer
// ends, and later calls give 0 at once.
TEST_F(Win32WindowTest, TheLayersEndReleasesWaitingCallers) {
  std::atomic<int> result{-1};
  std::atomic<bool> calling{false};
  std::thread worker([&] {
    calling = true;
    result = platform::ControlEnable(kButton, 0);
  });
  while (!calling) std::this_thread::yield();
  Sleep(100);  // the call is most likely queued by now; either way it gives 0
  platform::WindowLayerEnd();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(platform::ControlEnable(kButton, 1), 0);
  EXPECT_EQ(platform::WindowExists(0), 0);
}

// The catalogue generated from pulsegen_en.ts, under an English UI (the
// test runs with LANG=C, which Wine takes as en-US).
TEST(Win32Catalogue, EnglishFormsComeFromTheQtCatalogue) {
  std::string error;
  ASSERT_EQ(platform::WindowLayerInit(&error), 1);
  EXPECT_EQ(platform::TextTranslate("pulsegen", T(gui::Text1251("Пуск"))), "Start");
  EXPECT_EQ(platform::TextTranslate("pulsegen", T(gui::Text1251("Пауза, мкс."))), "Pause, \xB5s");
  EXPECT_EQ(platform::TextTranslate("pulsegen", T(gui::Text1251("нет такого"))),
            T(gui::Text1251("нет такого")));
  EXPECT_EQ(platform::TextTranslate("other", T(gui::Text1251("Пуск"))), T(gui::Text1251("Пуск")));
  const std::string samples = T(gui::Text1251("%n отсчётов"));
  EXPECT_EQ(platform::TextTranslateCount("pulsegen", samples, 1), "1 sample");
  EXPECT_EQ(platform::TextTranslateCount("pulsegen", samples, 0), "0 samples");
  EXPECT_EQ(platform::TextTranslateCount("pulsegen", samples, 88), "88 samples");
  EXPECT_EQ(platform::TextTranslateCount("pulsegen", T(gui::Text1251("Пуск")), 2), "");
  platform::WindowLayerEnd();
}

}  // namespace
