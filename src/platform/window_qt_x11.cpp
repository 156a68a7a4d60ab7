// The window among other X11 clients: centring the window manager's frame,
// and noticing when another client destroys the window.
//
// Until the window manager has framed the window its frame is unknown, so
// the client area alone is centred at first. The window manager announces the
// frame in the _NET_FRAME_EXTENTS property (left, right, top, bottom in
// pixels); the first time it does, the outer frame is centred, placed by its
// corner (QWindow::setFramePosition asks for north-west gravity; a plain
// move of a shown window would place the client area instead).
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/window_qt_desktop.h"

namespace platform::desktop {
namespace {

xcb_connection_t* Connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (reply != nullptr) atom = reply->atom;
  std::free(reply);
  return atom;
}

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;  // pixels
};

// The window's _NET_FRAME_EXTENTS, or false while it has none.
bool ReadExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom, Extents* out) {
  const auto cookie = xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  bool ok = false;
  if (reply != nullptr && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
      xcb_get_property_value_length(reply) == 16) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    *out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
    ok = true;
  }
  std::free(reply);
  return ok;
}

class X11Watch : public QAbstractNativeEventFilter {
 public:
  X11Watch(QWidget* window, xcb_connection_t* connection, std::function<void()> onDestroyed)
      : window_(window),
        id_(static_cast<xcb_window_t>(window->winId())),
        connection_(connection),
        extentsAtom_(Atom(connection, "_NET_FRAME_EXTENTS")),
        onDestroyed_(std::move(onDestroyed)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window == id_ && e->atom == extentsAtom_ && !placed_) PlaceFrame();
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (e->window == id_ && !gone_) {
          gone_ = true;
          onDestroyed_();
        }
        break;
      }
      default:
        break;
    }
    return false;  // Qt handles every event as well
  }

 private:
  void PlaceFrame() {
    Extents frame;
    if (window_ == nullptr || !ReadExtents(connection_, id_, extentsAtom_, &frame)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    placed_ = true;
    const QRect area = screen->geometry();
    const int outerW = std::min(window_->width() + frame.left + frame.right, area.width());
    const int outerH = std::min(window_->height() + frame.top + frame.bottom, area.height());
    const QPoint frameAt(area.x() + (area.width() - outerW) / 2,
                         area.y() + (area.height() - outerH) / 2);
    if (QWindow* handle = window_->windowHandle()) handle->setFramePosition(frameAt);
  }

  QPointer<QWidget> window_;
  xcb_window_t id_;
  xcb_connection_t* connection_;
  xcb_atom_t extentsAtom_;
  std::function<void()> onDestroyed_;
  bool placed_ = false;
  bool gone_ = false;
};

std::unique_ptr<X11Watch>& Watch() {
  static std::unique_ptr<X11Watch> watch;
  return watch;
}

}  // namespace

void StartX11Watch(QWidget* window, std::function<void()> onDestroyed) {
  StopX11Watch();
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;  // not X11
  // The window must exist on the server before its events can be told apart.
  Watch() = std::make_unique<X11Watch>(window, connection, std::move(onDestroyed));
  QCoreApplication::instance()->installNativeEventFilter(Watch().get());
}

void SetX11TextProperty(QWidget* window, const char* name, const std::string& value) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == nullptr || window->internalWinId() == 0) return;
  // One name is set over and over (on every enable or disable): ask the
  // server for its atom once per connection, not once per change.
  static xcb_connection_t* atomConnection = nullptr;
  static std::string atomName;
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atomConnection != connection || atomName != name) {
    atom = Atom(connection, name);
    atomConnection = connection;
    atomName = name;
  }
  if (atom == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(window->internalWinId()), atom, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(value.size()), value.data());
  xcb_flush(connection);
}

void StopX11Watch() {
  std::unique_ptr<X11Watch>& watch = Watch();
  if (!watch) return;
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(watch.get());
  watch.reset();
}

}  // namespace platform::desktop
