// Win32 backend of the window layer: window 0 and the event wait. The
// controls are in window_win32_controls.cpp, the keyboard rules in
// window_win32_input.cpp, the scale and font in window_win32_scale.cpp, and
// the cross-thread calls in window_win32_requests.cpp.
#include <windows.h>
// commctrl.h and imm.h need windows.h before them.
#include <commctrl.h>

#include <cassert>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_win32/window_win32_layer.h"
#include "platform/window_win32/window_win32_testing.h"

namespace platform {

using namespace win32;

namespace {

constexpr wchar_t kWindowClass[] = L"pulsegen.window";
// A title bar with the system menu and a close box; no minimise or maximise
// box and no sizing border, so the size is fixed.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr int kAppIcon = 1;  // the icon's resource number (pulsegen.rc)

// Control notifications: text changes and focus changes of fields, clicks of
// buttons and of the check box.
void OnCommand(HWND child, WORD code) {
  const int control = ControlNumberOf(child);
  if (control < 0) return;
  Layer& l = L();
  switch (l.kinds[static_cast<size_t>(control)]) {
    case ControlKind::DigitField:
      if (code == EN_CHANGE) PushEvent(EventKind::Control, control);
      if ((code == EN_SETFOCUS || code == EN_KILLFOCUS) && !l.quietFocus) {
        PushEvent(EventKind::Control, control);
      }
      if (code == EN_CHANGE || code == EN_SETFOCUS || code == EN_KILLFOCUS) PublishState();
      break;
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) {
        const bool on = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        l.checked[static_cast<size_t>(control)].store(on ? 1 : 0);
        ThreadWakeAll();  // threads waiting on the box test it again at once
        PushEvent(EventKind::Control, control);
        PublishState();
      }
      break;
    case ControlKind::PushButton:
      if (code == BN_CLICKED) PushEvent(EventKind::Control, control);
      break;
    case ControlKind::Label:
      break;
  }
}

// Per-monitor DPI: the window moved to a screen of another DPI keeps its
// layout's proportions there, at the rectangle the system suggests.
void OnDpiChanged(HWND hwnd, const RECT* suggested) {
  Layer& l = L();
  ComputeScale();
  for (int c : l.creationOrder) PlaceControl(c);
  RefitFont();
  SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  PublishState();
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Layer& l = L();
  switch (message) {
    case WM_CLOSE:
      // A close request only reports itself; the program closes the window.
      ++l.closeRequests;
      PublishState();
      PushEvent(EventKind::Close);
      return 0;
    case WM_COMMAND:
      if (lParam != 0) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      if (OnTooltipNotify(reinterpret_cast<const NMHDR*>(lParam))) return 0;
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // Coming back gives no control the focus (the system focuses the
        // window itself), and forgets a control disabled while it had it.
        l.staleFocus = -1;
      }
      PushEvent(EventKind::Other);
      break;
    case WM_MOVE:
      PushEvent(EventKind::Other);
      PublishState();
      break;
    case WM_SETFOCUS:
      PublishState();
      break;
    case WM_DPICHANGED:
      OnDpiChanged(hwnd, reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      // Labels on the face colour of dialogs, as the window's background.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass() {
  Layer& l = L();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = l.instance;
  wc.hIcon = LoadIconW(l.instance, MAKEINTRESOURCEW(kAppIcon));
  wc.hIconSm = static_cast<HICON>(LoadImageW(l.instance, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void DestroyMainWindow() {
  Layer& l = L();
  if (l.window == nullptr) return;
  l.windowOpen.store(0);
  for (auto& c : l.checked) c.store(0);
  ThreadWakeAll();  // a thread waiting on a check box sees it gone, unchecked
  HWND window = l.window;
  l.window = nullptr;
  l.controls.fill(nullptr);
  l.tips.fill(nullptr);
  l.timesEnabled.fill(0);
  l.creationOrder.clear();
  l.fitTexts.clear();
  l.staleFocus = -1;
  if (l.tooltip != nullptr) DestroyWindow(l.tooltip);
  l.tooltip = nullptr;
  if (l.shownTip != nullptr) DestroyWindow(l.shownTip);
  l.shownTip = nullptr;
  DestroyWindow(window);  // and its controls
  if (l.font != nullptr) DeleteObject(l.font);
  l.font = nullptr;
  PublishState();
}

// The console's Ctrl-C, Ctrl-Break and close, when the program has a
// console: the first asks to close, as the user would; the second is left
// to the system, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  static std::atomic<int> seen{0};
  if (seen.fetch_add(1) > 0) return FALSE;
  PostCloseRequest();
  return TRUE;
}

}  // namespace

int WindowLayerInit(std::string* error, const std::vector<std::string>& /*toolkitOptions*/) {
  Layer& l = L();
  if (l.initialised) return 1;
  l.mainThread.store(GetCurrentThreadId());
  l.instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  if (!StartMessenger() || !RegisterWindowClass()) {
    StopMessenger();
    l.mainThread.store(0);
    if (error != nullptr) *error = "the system refused to make the window's classes";
    return 0;
  }
  ChooseCatalogue();
  l.events.clear();
  l.initialised = true;
  return 1;
}

int WindowCloseOnSignals() {
  assert(!L().initialised || OnMainThread());
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  return 1;
}

// The display cannot go away under a Windows program: nothing to hook.
void WindowSetLostHook(void (*)()) {}

void WindowLayerEnd() {
  Layer& l = L();
  if (!l.initialised) return;
  assert(OnMainThread());
  StopMessenger();
  DestroyMainWindow();
  l.events.clear();
  l.initialised = false;
  l.mainThread.store(0);
}

int WindowOpen(int window, int clientWidth, int clientHeight, const std::string& caption) {
  Layer& l = L();
  assert(!l.initialised || OnMainThread());
  if (window != 0 || !l.initialised || l.window != nullptr) return 0;
  // Made hidden on the primary screen first, so that its DPI is known
  // before its size and place are.
  HWND hwnd = CreateWindowExW(0, kWindowClass, Wide(caption).c_str(), kWindowStyle, 0, 0,
                              clientWidth, clientHeight, nullptr, nullptr, l.instance, nullptr);
  if (hwnd == nullptr) return 0;
  l.window = hwnd;
  l.client = {0, 0, clientWidth, clientHeight};
  ComputeScale();
  const RECT outer = OuterRect(Scaled(clientWidth), Scaled(clientHeight));
  SetWindowPos(hwnd, nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  CreateTooltip();
  l.windowOpen.store(1);
  ShowWindow(hwnd, SW_SHOWNORMAL);  // no control has the focus: the window has
  UpdateWindow(hwnd);
  PublishState();
  return 1;
}

int WindowExists(int window) { return window == 0 ? L().windowOpen.load() : 0; }

int WindowClose(int window) {
  if (window != 0) return 0;
  return CallOnMain([] {
    if (L().window == nullptr) return 0;
    DestroyMainWindow();
    return 1;
  });
}

WindowEvent WaitEvent() {
  Layer& l = L();
  assert(!l.initialised || OnMainThread());
  while (l.initialised) {
    if (!l.events.empty()) {
      const WindowEvent e = l.events.front();
      l.events.pop_front();
      return e;
    }
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PushEvent(EventKind::Close);  // WM_QUIT: the session asks us to end
      continue;
    }
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return {};
}

WindowEvent TestPollEvent() {
  Layer& l = L();
  if (!l.initialised) return {};
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (l.events.empty()) return {};
  const WindowEvent e = l.events.front();
  l.events.pop_front();
  return e;
}

namespace win32 {

int ShowBox(const std::wstring& caption, const std::wstring& text, UINT icon) {
  Layer& l = L();
  // The texts live in the layer while the box shows, for PublishState.
  l.boxCaption = caption;
  l.boxText = text;
  PublishState();
  const int answer = MessageBoxW(nullptr, l.boxText.c_str(), l.boxCaption.c_str(),
                                 MB_OK | icon | MB_SETFOREGROUND);
  l.boxCaption.clear();
  l.boxText.clear();
  PublishState();
  return answer;
}

}  // namespace win32

int ShowMessageBox(const std::string& caption, const std::string& text) {
  Layer& l = L();
  assert(!l.initialised || OnMainThread());
  if (!l.initialised) return 0;
  win32::ShowBox(Wide(caption), Wide(text), 0);
  return 1;
}

}  // namespace platform
