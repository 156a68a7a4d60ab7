// The window on a real X server with the desktop's settings made as a
// desktop makes them: the font through Qt's GTK platform theme (gtk-font-name
// in settings.ini) and the DPI through the X resource Xft.dpi. Run by
// tests/e2e/desktop_layout.sh, which sets them up and names the case in
// PULSEGEN_LAYOUT_CASE; each case is a process of its own, as the theme
// reads the settings once.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "gui/controls.h"
#include "gui/main_window.h"
#include "platform/window.h"
#include "platform/window/window_qt_testing.h"
#include "shows_whole.h"

namespace {

using namespace gui;

struct Rect {
  int x, y, width, height;
};

// The layout in the program's pixels, in control-number order.
constexpr Rect kLayout[ControlCount] = {
    {20, 10, 50, 30},  {20, 50, 50, 20},  {80, 50, 50, 20},   {20, 100, 50, 20},
    {80, 100, 50, 20}, {80, 10, 50, 30},  {200, 10, 50, 30},  {200, 50, 50, 20},
    {140, 10, 50, 30}, {140, 50, 50, 20}, {200, 70, 100, 20}, {20, 70, 110, 20},
};

// The same at 16 points against the reference 11: each value times 16 / 11,
// rounded to the nearest pixel, worked out by hand.
constexpr Rect kLayout16[ControlCount] = {
    {29, 15, 73, 44},   {29, 73, 73, 29},  {116, 73, 73, 29},   {29, 145, 73, 29},
    {116, 145, 73, 29}, {116, 15, 73, 44}, {291, 15, 73, 44},   {291, 73, 73, 29},
    {204, 15, 73, 44},  {204, 73, 73, 29}, {291, 102, 145, 29}, {29, 102, 160, 29},
};

struct LayoutCase {
  const char* name;               // PULSEGEN_LAYOUT_CASE
  const char* fontName;           // gtk-font-name the script writes
  int dpi;                        // Xft.dpi the script sets
  const char* scaleFactor;        // QT_SCALE_FACTOR the script sets, or ""
  double pixelRatio;              // device pixels per logical pixel
  const Rect* layout;             // logical pixels
  int width, height;              // client area, logical pixels
  int nativeWidth, nativeHeight;  // the X window, device pixels
};

// Keep in step with desktop_layout.sh.
const LayoutCase kCases[] = {
    {"default", "DejaVu Sans 11", 96, "", 1.0, kLayout, 300, 150, 300, 150},
    {"large", "DejaVu Sans 16", 96, "", 1.0, kLayout16, 436, 218, 436, 218},
    {"default_dpi120", "DejaVu Sans 11", 120, "", 1.25, kLayout, 300, 150, 375, 188},
    {"large_dpi120", "DejaVu Sans 16", 120, "", 1.25, kLayout16, 436, 218, 545, 273},
    {"default_scale2", "DejaVu Sans 11", 96, "2", 2.0, kLayout, 300, 150, 600, 300},
    {"large_scale1.25", "DejaVu Sans 16", 96, "1.25", 1.25, kLayout16, 436, 218, 545, 273},
};

// The font the default case fits into the program's pixels (its digits are
// 8 px tall); the large text's digits must be at least 1.4 times as tall.
// The default case itself checks this figure.
constexpr double kDefaultPoints = 7.5;

const LayoutCase* ThisCase() {
  const char* name = std::getenv("PULSEGEN_LAYOUT_CASE");
  if (name == nullptr) return nullptr;
  for (const LayoutCase& c : kCases) {
    if (std::string(name) == c.name) return &c;
  }
  return nullptr;
}

int DigitHeight(const QFont& font) {
  return QFontMetrics(font).tightBoundingRect(QStringLiteral("0123456789")).height();
}

// The X window's size as the server has it.
QSize NativeSize(QWidget* window) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  QSize size;
  auto* reply = xcb_get_geometry_reply(
      connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(window->winId())),
      nullptr);
  if (reply != nullptr) size = QSize(reply->width, reply->height);
  free(reply);
  xcb_disconnect(connection);
  return size;
}

TEST(DesktopLayout, ScaledByTheDesktopFontKeepingProportions) {
  const LayoutCase* c = ThisCase();
  ASSERT_NE(c, nullptr) << "PULSEGEN_LAYOUT_CASE names no case";
  SCOPED_TRACE(std::string(c->name) + ": " + c->fontName + " at " + std::to_string(c->dpi) +
               " dpi, QT_SCALE_FACTOR " + c->scaleFactor);
  std::string error;
  ASSERT_TRUE(platform::WindowLayerInit(&error)) << error;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  // The desktop's font as the theme gave it.
  EXPECT_EQ(QApplication::font().family(), "DejaVu Sans");
  EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), c->layout == kLayout ? 11.0 : 16.0);
  ASSERT_TRUE(CreateMainWindow());
  QWidget* window = platform::TestWindowWidget();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(c->width, c->height));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), c->pixelRatio);
  EXPECT_EQ(NativeSize(window), QSize(c->nativeWidth, c->nativeHeight));
  for (int n = 0; n < ControlCount; ++n) {
    SCOPED_TRACE(n);
    QWidget* w = platform::TestControlWidget(n);
    const Rect& r = c->layout[n];
    EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, r.height));
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (n == LabelFrequency) text = QStringLiteral("f=-2147483648 Hz");  // the widest
    EXPECT_TRUE(test::ShowsWhole(w, text, w->font())) << text.toStdString();
  }
  const QFont used = platform::TestControlWidget(LabelPause)->font();
  std::printf("font in use: %s %.1f pt, digits %d px\n", used.family().toUtf8().constData(),
              used.pointSizeF(), DigitHeight(used));
  QFont reference = used;
  reference.setPointSizeF(kDefaultPoints);
  if (c->layout == kLayout) {
    EXPECT_DOUBLE_EQ(used.pointSizeF(), kDefaultPoints);
  } else {
    EXPECT_GE(DigitHeight(used), 1.4 * DigitHeight(reference));
  }
  platform::WindowClose(MainWindow);
  platform::WindowLayerEnd();
}

}  // namespace
