// The layer's shared state and its cross-thread calls (window_qt_layer.h).
#include <utility>

#include "platform/text_1251.h"
#include "platform/window/window_qt_layer.h"

namespace platform {
namespace qt {

Layer& L() {
  static Layer* layer = new Layer;
  return *layer;
}

bool OnMainThread() { return std::this_thread::get_id() == L().mainThread.load(); }

QString ToQt(const std::string& text1251) { return QString::fromUtf8(Utf8From1251(text1251)); }
std::string FromQt(const QString& text) { return Utf8To1251(text.toUtf8().toStdString()); }

void PushEvent(EventKind kind, int control) { L().events.push_back({kind, control}); }

QWidget* Control(int control) {
  if (control < 0 || control >= kMaxControls) return nullptr;
  return L().controls[static_cast<size_t>(control)];
}

int ControlNumberOf(const QObject* object) {
  if (object == nullptr) return -1;
  const QVariant v = object->property(kControlProperty);
  return v.isValid() ? v.toInt() : -1;
}

bool TakesFocus(int control) {
  return L().kinds[static_cast<size_t>(control)] != ControlKind::Label;
}

void ServeRequests() {
  Layer& l = L();
  std::unique_lock lock(l.mutex);
  while (!l.requests.empty()) {
    Request* request = l.requests.front();
    l.requests.pop_front();
    lock.unlock();
    const int result = request->call();
    lock.lock();
    request->result = result;
    request->done = true;
  }
  l.served.notify_all();
}

int CallOnMain(std::function<int()> call) {
  Layer& l = L();
  if (OnMainThread()) return call();
  Request request{std::move(call)};
  std::unique_lock lock(l.mutex);
  if (!l.running) return 0;
  l.requests.push_back(&request);
  // The main thread's event dispatcher reports `awake` each time it is about
  // to handle events, also inside a modal loop; ServeRequests runs there. A
  // wake-up carries no data: the request itself passes under our mutex.
  l.dispatcher->wakeUp();
  l.served.wait(lock, [&] { return request.done || !l.running; });
  return request.done ? request.result : 0;
}

}  // namespace qt

int WindowCallOnMain(int (*call)(void* argument), void* argument) {
  if (call == nullptr) return 0;
  return qt::CallOnMain([call, argument] { return call(argument); });
}

}  // namespace platform
