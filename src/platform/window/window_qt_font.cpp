// The controls' font and the layout's scale: the window's layout is given in
// pixels for the desktop's default text size; a larger desktop font scales
// the layout as a whole, and the font is then fitted into it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

#include "platform/window/window_qt_desktop.h"

namespace platform::desktop {
namespace {

constexpr double kSmallestPoints = 7.0;
constexpr double kStepPoints = 0.5;

bool LabelFits(const QLabel* label, const QString& text, const QFontMetrics& metrics) {
  // QLabel draws plain wrapped text with exactly this layout.
  const QRect area = label->contentsRect();
  const int flags = Qt::TextWordWrap | static_cast<int>(label->alignment());
  return area.contains(metrics.boundingRect(area, flags, text));
}

bool ButtonFits(const QAbstractButton* button, const QString& text, const QFontMetrics& metrics) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.fontMetrics = metrics;
  option.text = text;
  const bool box = qobject_cast<const QCheckBox*>(button) != nullptr;
  const QRect area = button->style()->subElementRect(
      box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
  return metrics.horizontalAdvance(text) <= area.width() && metrics.height() <= area.height();
}

// The desktop font's size in points, also for a font given in pixels.
double PointsOf(const QFont& font) {
  if (font.pointSizeF() > 0) return font.pointSizeF();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / dpi : kSmallestPoints;
}

}  // namespace

bool TextFits(QWidget* control, const QString& text, const QFont& font) {
  const QFontMetrics metrics(font, control);
  if (const auto* label = qobject_cast<const QLabel*>(control))
    return LabelFits(label, text, metrics);
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return ButtonFits(button, text, metrics);
  return true;  // fields scroll their text
}

double LayoutScale(const QFont& desktop) {
  return std::max(1.0, PointsOf(desktop) / kLayoutReferencePoints);
}

int Scaled(int pixels, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(pixels) * scale));
}

QFont FitFont(const QFont& desktop, const std::vector<FitItem>& items) {
  // Whole half points, from the desktop's size down.
  const double largest =
      std::max(kSmallestPoints, std::floor(PointsOf(desktop) / kStepPoints) * kStepPoints);
  QFont font = desktop;
  for (double points = largest; points >= kSmallestPoints; points -= kStepPoints) {
    font.setPointSizeF(points);
    bool fits = true;
    for (const FitItem& item : items) {
      if (!TextFits(item.first, item.second, font)) {
        fits = false;
        break;
      }
    }
    if (fits) return font;
  }
  font.setPointSizeF(kSmallestPoints);
  return font;
}

}  // namespace platform::desktop
