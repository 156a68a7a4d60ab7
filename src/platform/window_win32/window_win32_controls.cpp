// The controls of window 0: the system's standard "Static", "Edit" and
// "Button" classes, addressed by number.
#include <cassert>
#include <string>

#include "platform/window.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform {

using namespace win32;

namespace {

struct ClassAndStyle {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

// Labels wrap words (SS_LEFT does) and show '&' as it is; the readout's
// label takes the mouse (SS_NOTIFY) so that its tip shows. Fields scroll
// their text sideways. Buttons never become the default: Enter does nothing.
ClassAndStyle ClassFor(ControlKind kind, unsigned flags) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case ControlKind::Label:
      return {L"STATIC",
              kChild | SS_NOPREFIX | SS_NOTIFY | ((flags & kControlCentred) ? SS_CENTER : SS_LEFT),
              0};
    case ControlKind::DigitField:
      return {L"EDIT", kChild | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::PushButton:
      return {L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::CheckBox:
      return {L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
  }
  return {L"STATIC", kChild, 0};
}

std::wstring TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

}  // namespace

int ControlCreate(int control, ControlKind kind, int x, int y, int width, int height,
                  const std::string& text, unsigned flags) {
  Layer& l = L();
  assert(!l.initialised || OnMainThread());
  if (control < 0 || control >= kMaxControls || l.window == nullptr || Control(control) != nullptr)
    return 0;
  const ClassAndStyle cs = ClassFor(kind, flags);
  const std::wstring wide = Wide(text);
  HWND hwnd = CreateWindowExW(
      cs.exStyle, cs.className, wide.c_str(), cs.style, 0, 0, 0, 0, l.window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstChildId + control)), l.instance, nullptr);
  if (hwnd == nullptr) return 0;
  const size_t index = static_cast<size_t>(control);
  l.controls[index] = hwnd;
  l.kinds[index] = kind;
  l.places[index] = {x, y, width, height};
  l.checked[index].store(0);
  l.creationOrder.push_back(control);
  if (kind == ControlKind::DigitField) {
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);  // no limit of ours: the system's largest
    KeepToDigits(hwnd);
  }
  if (flags & kControlDisabled) EnableWindow(hwnd, FALSE);
  PlaceControl(control);
  if (kind != ControlKind::DigitField) l.fitTexts.emplace_back(control, wide);
  RefitFont();
  PublishState();
  return 1;
}

int ControlFitText(int control, const std::string& text) {
  Layer& l = L();
  assert(!l.initialised || OnMainThread());
  if (Control(control) == nullptr) return 0;
  l.fitTexts.emplace_back(control, Wide(text));
  RefitFont();
  return 1;
}

int ControlSetLabel(int control, int label) {
  assert(!L().initialised || OnMainThread());
  HWND field = Control(control);
  HWND name = Control(label);
  if (field == nullptr || name == nullptr ||
      L().kinds[static_cast<size_t>(label)] != ControlKind::Label)
    return 0;
  // Assistive technology names a control that has no text of its own after
  // the static text just before it in the z-order: put the label there.
  HWND before = GetWindow(field, GW_HWNDPREV);
  if (before == name) return 1;
  SetWindowPos(name, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return 1;
}

int ControlEnable(int control, int enabled) {
  return CallOnMain([control, enabled] {
    HWND hwnd = Control(control);
    if (hwnd == nullptr) return 0;
    Layer& l = L();
    const bool wasEnabled = IsWindowEnabled(hwnd) != FALSE;
    if (enabled == 0 && wasEnabled && GetFocus() == hwnd) l.staleFocus = control;
    if (enabled != 0 && !wasEnabled) ++l.timesEnabled[static_cast<size_t>(control)];
    // Disabling the focused control leaves no control focused.
    EnableWindow(hwnd, enabled != 0 ? TRUE : FALSE);
    // A control that lost the focus by being disabled gets it back when it
    // is enabled again, as long as nothing else took it meanwhile.
    if (enabled != 0 && l.staleFocus == control && ControlNumberOf(GetFocus()) < 0 &&
        GetActiveWindow() == l.window) {
      l.quietFocus = true;
      SetFocus(hwnd);
      l.quietFocus = false;
      l.staleFocus = -1;
    }
    PublishState();
    return 1;
  });
}

int ControlIsEnabled(int control) {
  return CallOnMain([control] {
    HWND hwnd = Control(control);
    return hwnd != nullptr && IsWindowEnabled(hwnd) ? 1 : 0;
  });
}

int ControlGetText(int control, std::string* text) {
  if (text == nullptr) return 0;
  text->clear();
  std::string result;
  const int ok = CallOnMain([control, &result] {
    HWND hwnd = Control(control);
    if (hwnd == nullptr) return 0;
    result = From(TextOf(hwnd));
    return 1;
  });
  if (ok) *text = std::move(result);
  return ok;
}

int ControlSetText(int control, const std::string& text) {
  return CallOnMain([control, &text] {
    HWND hwnd = Control(control);
    if (hwnd == nullptr) return 0;
    // A field reports the change (EN_CHANGE) as it does for typed text.
    SetWindowTextW(hwnd, Wide(text).c_str());
    PublishState();
    return 1;
  });
}

int ControlIsChecked(int control) {
  if (control < 0 || control >= kMaxControls) return 0;
  return L().checked[static_cast<size_t>(control)].load();
}

}  // namespace platform
