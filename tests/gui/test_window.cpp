// The window and its controls on the real Qt widgets (offscreen).
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "window_fixture.h"

namespace {

using namespace gui;

// One expected control per row: the number W() and Text() look it up by, the Qt class its widget
// must report, its geometry in window coordinates, and its initial text as UTF-8, which Text()
// gives back after converting from 1251.
struct ControlCase {
  int number;
  const char* className;
  int x, y, width, height;
  const char* text;  // UTF-8
};

const ControlCase kControlCases[] = {
    {LabelPause, "QLabel", 20, 10, 50, 30, "Пауза, мкс."},
    {FieldPause, "QLineEdit", 20, 50, 50, 20, "1000"},
    {FieldPulse, "QLineEdit", 80, 50, 50, 20, "1000"},
    {ButtonStart, "QPushButton", 20, 100, 50, 20, "Пуск"},
    {ButtonStop, "QPushButton", 80, 100, 50, 20, "Стоп"},
    {LabelPulse, "QLabel", 80, 10, 50, 30, "Импульс, мкс."},
    {LabelSize, "QLabel", 200, 10, 50, 30, "Размер, мс."},
    {FieldSize, "QLineEdit", 200, 50, 50, 20, "1000"},
    {LabelRate, "QLabel", 140, 10, 50, 30, "Битрейт, бит/с"},
    {FieldRate, "QLineEdit", 140, 50, 50, 20, "44100"},
    {CheckLoop, "QCheckBox", 200, 70, 100, 20, "Зациклить"},
    {LabelFrequency, "QLabel", 20, 70, 110, 20, "f=500 Hz"},
};

TEST_F(WindowTest, ControlsStandWhereTheyBelongWithTheirInitialState) {
  for (const ControlCase& c : kControlCases) {
    // Tags every failure inside the loop with the row's control number, so a failing row can be
    // told apart from the others.
    SCOPED_TRACE(c.number);
    QWidget* w = W(c.number);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.className);
    EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.width, c.height));
    EXPECT_EQ(Text(c.number), c.text);
    // In the idle state right after creation, ButtonStop is the only disabled control in the
    // table.
    EXPECT_EQ(w->isEnabled(), c.number != ButtonStop);
    EXPECT_TRUE(w->isVisible());
    // Every control must carry the application font, so no control may set a font of its own.
    EXPECT_EQ(w->font(), QApplication::font());
  }
  // ControlCount bounds the numbers FocusedControl scans, so it must map to no widget, and neither
  // may -1.
  EXPECT_EQ(W(ControlCount), nullptr);
  EXPECT_FALSE(platform::TestControlWidget(-1));
  // The casts here and below rely on the class-name check in the table loop having passed for
  // these controls.
  EXPECT_FALSE(static_cast<QCheckBox*>(W(CheckLoop))->isChecked());
  // Labels wrap words; only the frequency readout is centred.
  for (int label : {LabelPause, LabelPulse, LabelSize, LabelRate}) {
    auto* l = static_cast<QLabel*>(W(label));
    EXPECT_TRUE(l->wordWrap());
    // The alignment is tested bit by bit because it also carries vertical flags.
    EXPECT_TRUE(l->alignment() & Qt::AlignLeft);
  }
  EXPECT_TRUE(static_cast<QLabel*>(W(LabelFrequency))->alignment() & Qt::AlignHCenter);
  for (int field : {FieldPause, FieldPulse, FieldSize, FieldRate}) {
    auto* f = static_cast<QLineEdit*>(W(field));
    EXPECT_TRUE(f->hasFrame());
    EXPECT_EQ(f->maxLength(), 32767);  // Qt's own ceiling: no limit of ours
  }
}

TEST_F(WindowTest, WindowIsFixedCentredAndCaptioned) {
  QWidget* window = platform::TestWindowWidget();
  EXPECT_EQ(window->size(), QSize(300, 150));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Прямоугольные импульсы"));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window->isMinimized() || window->isMaximized());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Integer division centres the window on the primary screen, e.g. a 1024×768 screen gives (362,
  // 309).
  EXPECT_EQ(window->pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 150) / 2));
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(platform::WindowExists(MainWindow));
  // Only MainWindow is open; any other window number reports that it does not exist.
  EXPECT_FALSE(platform::WindowExists(1));
}

// The icon is a pulse train drawn on a 128-unit square (resources/pulsegen.svg):
// a panel inside a grey frame with rounded corners, the trace's first high
// stretch 8 units thick around y = 36 from x = 26 to 46.
TEST_F(WindowTest, WindowIconHasEveryHicolorSizeOfTheDrawing) {
  const QIcon icon = platform::TestWindowWidget()->windowIcon();
  QList<QSize> sizes = icon.availableSizes();
  // availableSizes() promises no order, so the list is sorted by width before it is compared
  // element by element.
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  const QList<QSize> expected = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                                 {48, 48}, {64, 64}, {128, 128}, {256, 256}};
  EXPECT_EQ(sizes, expected);

  // A point in the 128-unit drawing and the colour expected to be rendered there.
  struct Spot {
    int x, y;  // in drawing units
    QColor colour;
  };
  const Spot spots[] = {
      {36, 36, QColor(0x50, 0xe6, 0x78)},  // trace
      {20, 20, QColor(0x18, 0x28, 0x40)},  // panel
      {4, 64, QColor(0xc8, 0xc8, 0xc8)},   // frame
      {0, 0, QColor(0, 0, 0, 0)},          // outside the rounded corner
  };
  // Drawing units scale by px/128, so at 256 px the trace point (36, 36) is read from pixel (72,
  // 72).
  for (int px : {128, 256}) {
    const QImage image = icon.pixmap(QSize(px, px)).toImage();
    ASSERT_EQ(image.size(), QSize(px, px));
    for (const Spot& spot : spots) {
      const QColor got = image.pixelColor(spot.x * px / 128, spot.y * px / 128);
      SCOPED_TRACE(testing::Message() << px << " px at " << spot.x << "," << spot.y);
      EXPECT_EQ(got.alpha(), spot.colour.alpha());
      // A fully transparent pixel's colour channels carry no meaning, so only its alpha is
      // compared.
      if (spot.colour.alpha() == 0) continue;
      // A tolerance of 2 per channel absorbs small differences in rasterising the drawing.
      EXPECT_NEAR(got.red(), spot.colour.red(), 2);
      EXPECT_NEAR(got.green(), spot.colour.green(), 2);
      EXPECT_NEAR(got.blue(), spot.colour.blue(), 2);
    }
  }
}

TEST_F(WindowTest, DigitFieldsTakeOnlyDigitsFromTheKeyboard) {
  auto* field = static_cast<QLineEdit*>(W(FieldPause));
  field->setFocus();
  field->clear();
  // The letters, signs, space and dot are dropped on the way in; Backspace below shows that
  // editing keys still work.
  QTest::keyClicks(field, "1a2-b+3 .x");
  EXPECT_EQ(field->text(), "123");
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "12");
  // Paste and the program's own writes go in as they are.
  QGuiApplication::clipboard()->setText("-7x");
  // The clipboard text is pasted unfiltered, after the cursor left at the end by the typing.
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "12-7x");
  EXPECT_TRUE(platform::ControlSetText(FieldPause, "abc -1"));
  EXPECT_EQ(field->text(), "abc -1");
  // No length limit and sideways scrolling: a long number is kept whole.
  const std::string longText(400, '9');
  EXPECT_TRUE(platform::ControlSetText(FieldRate, longText));
  EXPECT_EQ(Text(FieldRate), longText);
}

TEST_F(WindowTest, ReadoutFollowsTypingPastingAndFocus) {
  auto* pause = static_cast<QLineEdit*>(W(FieldPause));
  pause->setFocus();
  // Each Pump dispatches the events of the step before it, so the readout is checked only after
  // its field's change has been handled.
  Pump();
  pause->selectAll();
  QTest::keyClick(pause, Qt::Key_Delete);
  Pump();
  EXPECT_EQ(Text(LabelFrequency), "f=1000 Hz");  // empty pause reads 0
  QTest::keyClicks(pause, "3");
  Pump();
  EXPECT_EQ(Text(LabelFrequency), "f=997 Hz");  // 1e6 / 1003
  // Appending gives a pause of 3000 µs with the pulse still at 1000: 1e6 / 4000 = 250.
  QTest::keyClicks(pause, "000");
  Pump();
  EXPECT_EQ(Text(LabelFrequency), "f=250 Hz");
  QGuiApplication::clipboard()->setText("9");
  auto* pulse = static_cast<QLineEdit*>(W(FieldPulse));
  pulse->setFocus();
  // Moves the cursor to the end without selecting, so the paste appends "9" and the pulse becomes
  // 10009.
  pulse->end(false);
  QTest::keyClick(pulse, Qt::Key_V, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(Text(LabelFrequency), "f=77 Hz");  // 1e6 / (3000 + 10009)

  // A value changed behind the readout's back is picked up when the focus
  // moves into or out of a field.
  pause->blockSignals(true);
  pause->setText("1000");
  pause->blockSignals(false);
  Pump();
  EXPECT_EQ(Text(LabelFrequency), "f=77 Hz");
  // Drains anything still pending, so that the next Pump sees only what the focus change causes.
  const auto events = Pump();
  (void)events;
  W(FieldSize)->setFocus();  // pulse loses the focus
  const auto focusEvents = ControlEvents(Pump());
  // The field losing the focus is reported as a control event naming it, and dispatching that
  // event recomputes the readout.
  EXPECT_NE(std::find(focusEvents.begin(), focusEvents.end(), FieldPulse), focusEvents.end());
  EXPECT_EQ(Text(LabelFrequency), "f=91 Hz");  // 1e6 / (1000 + 10009)
}

// Events only: the program's dispatch is left out, so Start does not run.
TEST_F(WindowTest, EventsNameTheirControl) {
  QTest::mouseClick(W(ButtonStart), Qt::LeftButton);
  EXPECT_EQ(ControlEvents(Pump(false)), std::vector<int>{ButtonStart});
  W(ButtonStart)->setFocus();
  // Drains the focus events, so the next check counts only the Space press.
  Pump(false);
  QTest::keyClick(W(ButtonStart), Qt::Key_Space);
  EXPECT_EQ(ControlEvents(Pump(false)), std::vector<int>{ButtonStart});
  // Enter has no default action.
  QTest::keyClick(W(ButtonStart), Qt::Key_Return);
  EXPECT_TRUE(ControlEvents(Pump(false)).empty());

  QTest::mouseClick(W(CheckLoop), Qt::LeftButton);
  // The checked state is read straight after each click, before any event is pumped.
  EXPECT_EQ(platform::ControlIsChecked(CheckLoop), 1);
  QTest::mouseClick(W(CheckLoop), Qt::LeftButton);
  EXPECT_EQ(platform::ControlIsChecked(CheckLoop), 0);
  auto toggles = ControlEvents(Pump(false));
  // ButtonStart held the focus before the clicks and may appear among these events, so it is
  // filtered out before the two toggles are compared.
  toggles.erase(std::remove(toggles.begin(), toggles.end(), ButtonStart), toggles.end());
  EXPECT_EQ(toggles, (std::vector<int>{CheckLoop, CheckLoop}));

  QTest::mouseClick(W(LabelPause), Qt::LeftButton);
  // Clicking a label raises no control event.
  EXPECT_TRUE(ControlEvents(Pump(false)).empty());

  EXPECT_TRUE(platform::ControlSetText(FieldSize, "5"));
  EXPECT_EQ(ControlEvents(Pump()), std::vector<int>{FieldSize});
  // 1e6 / (1000 + 1000) = 500 as before: dispatching a FieldSize event leaves the readout alone.
  EXPECT_EQ(Text(LabelFrequency), "f=500 Hz");  // size events change nothing
}

TEST_F(WindowTest, CloseRequestOnlyReportsItself) {
  QWidget* window = platform::TestWindowWidget();
  // close() only raises a Close event here; the window stays until WindowClose removes it.
  window->close();
  const auto events = Pump();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, platform::EventKind::Close);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(platform::WindowExists(MainWindow));
  // WindowClose returns 1 for the open window and 0 once it is gone.
  EXPECT_EQ(platform::WindowClose(MainWindow), 1);
  EXPECT_EQ(platform::WindowExists(MainWindow), 0);
  EXPECT_EQ(platform::WindowClose(MainWindow), 0);
  // Controls went with the window: operations on them do nothing.
  std::string text = "untouched";
  EXPECT_EQ(platform::ControlGetText(FieldPause, &text), 0);
  // ControlGetText empties the output string when it fails, so no caller keeps a stale value.
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(platform::ControlEnable(FieldPause, 0), 0);
  EXPECT_EQ(platform::ControlSetText(FieldPause, "1"), 0);
}

TEST_F(WindowTest, TabWalksEnabledStopsInCreationOrderAndWraps) {
  EXPECT_EQ(FocusedControl(), -1);  // opening gives no control the focus
  const std::vector<int> forward = {FieldPause, FieldPulse, ButtonStart, FieldSize,
                                    FieldRate,  CheckLoop,  FieldPause};
  for (int expected : forward) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(), expected);
  }
  EXPECT_EQ(Text(FieldPause), "1000");  // the Tab key itself is not typed
  // Shift+Tab arrives as Key_Backtab with Shift held, which is how the test sends it.
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedControl(), CheckLoop);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedControl(), FieldRate);

  // With ButtonStop enabled it joins the walk.
  gui::SetPlayingControls();
  W(ButtonStop)->setFocus();
  // In the playing state the walk cycles between ButtonStop and CheckLoop alone.
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), CheckLoop);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), ButtonStop);
}

TEST_F(WindowTest, NoFocusThenShiftTabGoesToTheLast) {
  // With no control focused, Shift+Tab starts from the end of the order.
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedControl(), CheckLoop);
}

TEST_F(WindowTest, DisabledFocusedControlHoldsTabUntilShiftTab) {
  W(ButtonStart)->setFocus();
  ASSERT_EQ(FocusedControl(), ButtonStart);
  gui::SetPlayingControls();
  // Disabling the focused control takes Qt's focus away, but the layer keeps it as stale focus,
  // and that blocks Tab.
  EXPECT_EQ(FocusedControl(), -1);
  EXPECT_EQ(platform::TestStaleFocus(), ButtonStart);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), -1);  // Tab does nothing
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedControl(), CheckLoop);  // the last enabled stop

  // Enabled again with nothing else focused, the control has its focus back.
  W(ButtonStop)->setFocus();
  gui::SetIdleControls();
  EXPECT_EQ(FocusedControl(), -1);
  EXPECT_EQ(platform::TestStaleFocus(), ButtonStop);
  gui::SetPlayingControls();
  // Enabling the stale control with nothing else focused gives the focus back to it.
  EXPECT_EQ(FocusedControl(), ButtonStop);
}

TEST_F(WindowTest, ActivationGivesNoControlTheFocus) {
  W(FieldPulse)->setFocus();
  ASSERT_EQ(FocusedControl(), FieldPulse);
  // A second top-level window whose only role is to take the activation away.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QWidget* window = platform::TestWindowWidget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  EXPECT_EQ(FocusedControl(), -1);
  Press(Qt::Key_Tab);
  // With no control focused after activation, Tab starts at the first stop.
  EXPECT_EQ(FocusedControl(), FieldPause);
}

TEST_F(WindowTest, UnknownNumbersDoNothing) {
  // Each call on a number outside the control set returns 0 and does nothing.
  for (int n : {-1, 12, 15, 16, 1000}) {
    std::string text;
    EXPECT_EQ(platform::ControlEnable(n, 0), 0);
    EXPECT_EQ(platform::ControlSetText(n, "x"), 0);
    EXPECT_EQ(platform::ControlGetText(n, &text), 0);
    EXPECT_EQ(platform::ControlIsChecked(n), 0);
  }
  // A line edit never reports itself as checked.
  EXPECT_EQ(platform::ControlIsChecked(FieldPause), 0);
  // Creating a control over a number already in use fails, and so does opening MainWindow while it
  // is open.
  EXPECT_EQ(platform::ControlCreate(FieldPause, platform::ControlKind::Label, 0, 0, 1, 1, "", 0),
            0);
  EXPECT_EQ(platform::WindowOpen(MainWindow, 10, 10, ""), 0);
}

}  // namespace
