// Every label's whole text, and every button's and the check box's, is
// visible at the fixed sizes, in the font actually in use; the font is the
// desktop's family at the largest size that allows it, never below 7 points.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <cmath>

#include "shows_whole.h"
#include "window_fixture.h"

namespace {

using namespace gui;

constexpr int kLabels[] = {LabelPause, LabelPulse, LabelSize, LabelRate, LabelFrequency};
constexpr int kButtons[] = {ButtonStart, ButtonStop, CheckLoop};

// The readout's widest text: the smallest 32-bit frequency.
const char* const kWidestReadout = "f=-2147483648 Hz";

// Every text the window must show whole, in `font`.
bool AllShowWhole(const QFont& font) {
  for (int n : kLabels) {
    auto* label = static_cast<QLabel*>(platform::TestControlWidget(n));
    const QString text = n == LabelFrequency ? QString(kWidestReadout) : label->text();
    if (!test::LabelShowsWhole(label, text, font)) return false;
  }
  for (int n : kButtons) {
    auto* button = static_cast<QAbstractButton*>(platform::TestControlWidget(n));
    if (!test::ButtonShowsWhole(button, button->text(), font)) return false;
  }
  return true;
}

TEST_F(WindowTest, EveryTextShowsWholeInTheFontInUse) {
  ASSERT_TRUE(platform::ControlSetText(LabelFrequency, kWidestReadout));
  for (int n : kLabels) {
    auto* label = static_cast<QLabel*>(W(n));
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_TRUE(test::LabelShowsWhole(label, label->text(), label->font()));
  }
  for (int n : kButtons) {
    auto* button = static_cast<QAbstractButton*>(W(n));
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_TRUE(test::ButtonShowsWhole(button, button->text(), button->font()));
  }
}

// Desktop fonts in points, or in pixels (points < 0: -pixels).
struct DesktopFont {
  const char* family;
  double points;
  int stretch;  // per cent of the normal width
};

// clang-format off
const DesktopFont kDesktopFonts[] = {
    {"DejaVu Sans", 9, 100},
    {"DejaVu Sans", 14, 100},
    {"DejaVu Serif", 11, 100},
    {"DejaVu Sans", 7, 100},
    {"DejaVu Sans", 6, 100},
    {"DejaVu Sans Mono", 10, 100},
    {"DejaVu Sans", -16, 100},  // 16 pixels, 12 points at 96 dpi
    {"DejaVu Sans", 10, 400},   // too wide to fit at any size: the floor
};
// clang-format on

TEST_F(WindowTest, FontIsTheDesktopFamilyAtTheLargestSizeThatFits) {
  const QFont saved = QApplication::font();
  for (const DesktopFont& d : kDesktopFonts) {
    SCOPED_TRACE(std::string(d.family) + " " + std::to_string(d.points));
    QFont desktop(d.family);
    desktop.setStretch(d.stretch);
    if (d.points > 0) {
      desktop.setPointSizeF(d.points);
    } else {
      desktop.setPixelSize(static_cast<int>(-d.points));
    }
    platform::WindowClose(MainWindow);
    QApplication::setFont(desktop);
    ASSERT_TRUE(gui::CreateMainWindow());
    const QFont used = W(LabelPause)->font();
    const double desktopPoints = d.points > 0 ? d.points : -d.points * 72.0 / 96.0;
    EXPECT_EQ(used.family(), QString(d.family));
    EXPECT_GE(used.pointSizeF(), 7.0);
    EXPECT_LE(used.pointSizeF(), std::max(7.0, desktopPoints));
    for (int n = 0; n < ControlCount; ++n) EXPECT_EQ(W(n)->font(), used) << n;
    if (d.stretch > 100) {
      EXPECT_EQ(used.pointSizeF(), 7.0);
      continue;
    }
    EXPECT_TRUE(AllShowWhole(used));
    // Half a point more would cut a text, unless the desktop's size is used.
    QFont larger = used;
    larger.setPointSizeF(used.pointSizeF() + 0.5);
    if (used.pointSizeF() + 0.5 <= desktopPoints) {
      EXPECT_FALSE(AllShowWhole(larger));
    }
  }
  QApplication::setFont(saved);
}

// A text given to fit counts as much as the initial ones.
TEST_F(WindowTest, TextGivenToFitShrinksTheFontUntilItFitsOrReaches7Points) {
  auto* button = static_cast<QAbstractButton*>(W(ButtonStart));
  // Just too wide for the button in the present font.
  std::string wide1251 = "\xcf\xf3\xf1\xea";  // "Пуск"
  while (QFontMetrics(button->font())
             .horizontalAdvance(QString::fromUtf8(platform::Utf8From1251(wide1251))) <
         button->width())
    wide1251 += "\xcf";  // "П"
  const QString wide = QString::fromUtf8(platform::Utf8From1251(wide1251));
  const double before = button->font().pointSizeF();
  ASSERT_TRUE(platform::ControlFitText(ButtonStart, wide1251));
  const QFont after = button->font();
  EXPECT_LT(after.pointSizeF(), before);
  EXPECT_TRUE(test::ButtonShowsWhole(button, wide, after) || after.pointSizeF() == 7.0);
  EXPECT_EQ(platform::ControlFitText(ControlCount, "x"), 0);
}

}  // namespace
