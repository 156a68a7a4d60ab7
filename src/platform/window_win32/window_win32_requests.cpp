// The layer's shared state and its cross-thread calls (window_win32_layer.h).
#include <utility>

#include "platform/base_win32/utf16.h"
#include "platform/text_1251.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform {
namespace win32 {
namespace {

constexpr UINT kServeMessage = WM_APP + 1;  // wParam, lParam unused
constexpr UINT kCloseMessage = WM_APP + 2;
constexpr wchar_t kMessengerClass[] = L"pulsegen.messenger";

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

// A close request from outside: the same as the user's, and a message box
// then showing is closed too, so that start-up reaches the event loop.
void OnCloseRequest() {
  PushEvent(EventKind::Close);
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) == L"#32770") PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return TRUE;
      },
      0);
}

LRESULT CALLBACK MessengerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kServeMessage) {
    ServeRequests();
    return 0;
  }
  if (message == kCloseMessage) {
    OnCloseRequest();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

Layer& L() {
  static Layer* layer = new Layer;
  return *layer;
}

bool OnMainThread() { return GetCurrentThreadId() == L().mainThread.load(); }

std::wstring Wide(const std::string& text1251) { return Utf16FromUtf8(Utf8From1251(text1251)); }
std::string From(const std::wstring& text) { return Utf8To1251(Utf8FromUtf16(text)); }

void PushEvent(EventKind kind, int control) { L().events.push_back({kind, control}); }

HWND Control(int control) {
  if (control < 0 || control >= kMaxControls) return nullptr;
  return L().controls[static_cast<size_t>(control)];
}

int ControlNumberOf(HWND hwnd) {
  if (hwnd == nullptr) return -1;
  for (int c : L().creationOrder) {
    if (Control(c) == hwnd) return c;
  }
  return -1;
}

bool IsField(int control) {
  return control >= 0 && L().kinds[static_cast<size_t>(control)] == ControlKind::DigitField;
}

bool TakesFocus(int control) {
  return control >= 0 && L().kinds[static_cast<size_t>(control)] != ControlKind::Label;
}

bool StartMessenger() {
  Layer& l = L();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MessengerProc;
  wc.hInstance = l.instance;
  wc.lpszClassName = kMessengerClass;
  RegisterClassExW(&wc);  // fails harmlessly when registered by an earlier start
  HWND messenger = CreateWindowExW(0, kMessengerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   l.instance, nullptr);
  if (messenger == nullptr) return false;
  std::lock_guard lock(l.mutex);
  l.messenger = messenger;
  l.running = true;
  return true;
}

void StopMessenger() {
  Layer& l = L();
  HWND messenger = nullptr;
  {
    std::lock_guard lock(l.mutex);
    l.running = false;
    messenger = l.messenger;
    l.messenger = nullptr;
    l.requests.clear();  // their callers wake and return 0
    l.served.notify_all();
  }
  if (messenger != nullptr) DestroyWindow(messenger);
}

void PostCloseRequest() {
  Layer& l = L();
  std::lock_guard lock(l.mutex);
  if (l.running) PostMessageW(l.messenger, kCloseMessage, 0, 0);
}

int CallOnMain(std::function<int()> call) {
  Layer& l = L();
  if (OnMainThread()) return call();
  Request request{std::move(call)};
  std::unique_lock lock(l.mutex);
  if (!l.running) return 0;
  l.requests.push_back(&request);
  // The message carries no data: the request itself passes under our mutex.
  // One posted message per call, so none is lost to a full queue unnoticed:
  // a failed post leaves the request to the next one that gets through.
  PostMessageW(l.messenger, kServeMessage, 0, 0);
  l.served.wait(lock, [&] { return request.done || !l.running; });
  return request.done ? request.result : 0;
}

}  // namespace win32

int WindowCallOnMain(int (*call)(void* argument), void* argument) {
  if (call == nullptr) return 0;
  return win32::CallOnMain([call, argument] { return call(argument); });
}

}  // namespace platform
