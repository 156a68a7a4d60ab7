// Ending the toolkit's Wayland connection without a hang.
//
// Qt 6.4's Wayland client reads the display from two threads of its own: one
// for the main event queue, which the main thread hands a prepared read
// (wl_display_prepare_read) each time it has dispatched, and one for frame
// callbacks. When the application object goes, it stops the first thread,
// then the second. If the main thread's last prepared read has not yet been
// taken up by the first thread at that moment, the thread quits without
// cancelling it, and libwayland then holds every other reader back until it
// is read: the frame thread, woken by the compositor's answers to the
// teardown's own requests, waits in wl_display_read_events for good, and the
// destructor waits for the frame thread. A busy machine, where the first
// thread is slow to run, hangs so about one exit in twenty.
//
// A roundtrip on the main thread before the end makes the first thread take
// up that read: libwayland lets no reader through until every prepared read
// is read or cancelled. Nothing dispatches on the main thread after it, so
// no new read is prepared before the threads stop.
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

#include <QGuiApplication>

#include "platform/window/window_qt_desktop.h"

namespace platform::desktop {

void SettleWayland() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return;
  auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
  // A broken connection fails the roundtrip at once (-1); the end goes on.
  if (display != nullptr) wl_display_roundtrip(display);
}

}  // namespace platform::desktop
