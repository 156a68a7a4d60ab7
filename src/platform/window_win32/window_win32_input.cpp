// The window's keyboard rules, ahead of the controls' own handling: the Tab
// walk among the enabled tab stops in creation order, wrapping; Enter does
// nothing; digit fields take only the ASCII digits from the keyboard.
#include <windows.h>
// commctrl.h and imm.h need windows.h before them.
#include <commctrl.h>
#include <imm.h>

#include <vector>

#include "platform/base/tab_stops.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform::win32 {
namespace {

// The next (or previous) enabled, visible tab stop after `from`, wrapping.
HWND NextTabStop(int from, bool forward) {
  const int next = platform::NextTabStop(L().creationOrder, from, forward, TakesFocus, [](int n) {
    HWND hwnd = Control(n);
    return IsWindowEnabled(hwnd) && IsWindowVisible(hwnd);
  });
  return next >= 0 ? Control(next) : nullptr;
}

// Tab and Shift+Tab. With no control focused, Tab goes to the first stop and
// Shift+Tab to the last; when the focused control was disabled meanwhile
// (the system then focuses none), Tab waits until Shift+Tab moves on.
void WalkTabStops(bool forward) {
  Layer& l = L();
  const int current = ControlNumberOf(GetFocus());
  if (current < 0 && l.staleFocus >= 0 && forward) return;
  HWND target = NextTabStop(current, forward);
  if (target != nullptr) SetFocus(target);
}

bool IsOurs(HWND hwnd) {
  HWND window = L().window;
  return window != nullptr && (hwnd == window || IsChild(window, hwnd));
}

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// A digit field's procedure in front of the Edit class's own: characters
// other than the ASCII digits are dropped. Control characters pass: the
// field inserts none of them, but Backspace and the Ctrl shortcuts (Ctrl+A,
// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z) arrive as such. Pasting is not typing:
// pasted text goes in whole, as on every system the program runs on.
LRESULT CALLBACK DigitFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  if (message == WM_CHAR || message == WM_UNICHAR || message == WM_IME_CHAR) {
    if (message == WM_UNICHAR && wParam == UNICODE_NOCHAR) return TRUE;  // yes, we take it
    const bool digit = wParam >= L'0' && wParam <= L'9';
    if (!digit && wParam >= 0x20) return 0;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

bool PreTranslate(const MSG& message) {
  if (!IsOurs(message.hwnd)) return false;
  const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  if (!keyDown) return false;
  // With no control focused the window gets its keys as system keys; Alt
  // held makes them the system's own (Alt+Tab, Alt+F4).
  if (Held(VK_MENU)) return false;
  switch (message.wParam) {
    case VK_TAB:
      if (!Held(VK_CONTROL)) WalkTabStops(!Held(VK_SHIFT));
      ++L().tabKeys;
      PublishState();
      return true;  // the Tab key itself never reaches a control
    case VK_RETURN:
      ++L().enterKeys;
      PublishState();
      return true;  // Enter has no default action
    default:
      return false;
  }
}

void KeepToDigits(HWND field) {
  SetWindowSubclass(field, DigitFieldProc, 1, 0);
  // No input method: what it would compose goes around the character filter.
  ImmAssociateContextEx(field, nullptr, 0);
}

}  // namespace platform::win32
