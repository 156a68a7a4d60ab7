// The Qt window backend's dealings with the desktop around it, kept apart
// from window_qt.cpp: which display to use, ending from outside (signals, a
// lost display), the window manager's frame and the controls' font.
// Internal to the backend.
//
// Threads: main thread, except where said.
#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace platform::desktop {

// --- Display (window_qt_session.cpp) ---

// The Qt platform to start and whether its display can be reached.
// A platform named by the -platform option in `options` or by
// QT_QPA_PLATFORM is left to Qt (only an X11 one is probed); otherwise X11
// when -display or DISPLAY names a display, Wayland when only
// WAYLAND_DISPLAY does. Returns true with the platform name in *platform
// ("" = Qt's own choice), or false with a one-line reason in *error.
bool ChoosePlatform(const std::vector<std::string>& options, std::string* platform,
                    std::string* error);

// --- Ending from outside (window_qt_session.cpp) ---

// Turns SIGTERM, SIGINT and SIGHUP (those not ignored now) into calls of
// `onSignal` from the event loop; the second such signal ends the process at
// once. The handlers and their pipe live as long as the process; the
// watching stops at StopSignalWatch. Calling it again replaces `onSignal`.
void StartSignalWatch(std::function<void()> onSignal);
void StopSignalWatch();

// Installs (once) the message handler that ends the process when the toolkit
// cannot go on: a fatal message, or any warning once the display connection
// has broken. It runs the lost hook, prints one line and exits with 1.
void InstallFatalHandler();

// The hook run before such an end. Any thread.
void SetLostHook(void (*hook)());

// --- Window manager (window_qt_x11.cpp) ---

// On X11: centres `window`'s outer frame on the primary screen once the
// window manager has reported the frame (_NET_FRAME_EXTENTS), and calls
// `onDestroyed` if another client destroys the window. Does nothing on other
// platforms. Call before the window is shown; one window at a time.
void StartX11Watch(QWidget* window, std::function<void()> onDestroyed);

// Stops watching. Safe to call twice.
void StopX11Watch();

// On X11: sets the text property `name` (an atom name) of `window`, a
// top-level widget, to `value` (type STRING, 8-bit bytes as given). Does
// nothing on other platforms or while `window` has no native window.
void SetX11TextProperty(QWidget* window, const char* name, const std::string& value);

// --- Own title bar (window_qt_titlebar.cpp) ---

// Whether the window draws its own title bar: on Wayland, where the
// compositor may draw none and Qt's stand-in offers maximise and minimise
// buttons and clips the caption. The window is then made frameless.
bool DrawsOwnTitleBar();

// Puts the title bar at the top of `window` (already captioned and given its
// icon), `width` pixels wide: icon, caption (elided with an ellipsis only
// when it cannot fit), close box calling `onClose`; pressing the bar moves
// the window. Returns its height, which the client area starts below. For
// tests: the bar is the child named "pulsegenTitleBar", its caption label
// "caption" and its close box "close".
int AddTitleBar(QWidget* window, int width, std::function<void()> onClose);

// --- Wayland connection (window_qt_wayland.cpp) ---

// On Wayland: brings the toolkit's display readers to rest, so that the
// application object can be deleted without hanging (see the file). Call it
// right before the delete, with no event processing in between. Does nothing
// on other platforms.
void SettleWayland();

// --- Font and layout scale (window_qt_font.cpp) ---

// The desktop text size at which the window has exactly the pixels its
// program asks for: 11 points (GNOME's default; KDE's and GTK's 10 and
// Qt's own 9 stay at it too).
inline constexpr double kLayoutReferencePoints = 11.0;

// The factor by which the window and every control grow so that a larger
// desktop font is shown as large as asked: desktop points / 11, at least 1.
// In the toolkit's logical pixels: DPI and display scaling multiply it.
double LayoutScale(const QFont& desktop);

// `pixels` (a position or a size) times `scale`, rounded to the nearest.
int Scaled(int pixels, double scale);

// One text that must fit a control whole.
using FitItem = std::pair<QWidget*, QString>;

// Whether `text` fits `control` whole in `font`: a label's word-wrapped text
// inside its contents, a button's or check box's one line inside the space
// its style leaves for text.
bool TextFits(QWidget* control, const QString& text, const QFont& font);

// The desktop font's family at the largest half-point size from its own size
// (at least 7) down to 7 at which every item fits; 7 points if none does.
QFont FitFont(const QFont& desktop, const std::vector<FitItem>& items);

}  // namespace platform::desktop
