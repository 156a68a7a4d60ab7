// The window's state for tests that drive it from outside. The system's
// controls are no windows of the display's own under every system the
// program runs on (Wine draws them inside one X window), so a test cannot
// ask the display where a control is or whether it is enabled. When the
// environment variable PULSEGEN_TEST_STATE_FILE names a file, the layer
// rewrites that file whole after every change it makes or sees: one record
// a line, texts as hexadecimal UTF-8. Without the variable nothing is
// written and nothing of this runs beyond one look-up of it.
//
//   screen W H              the primary screen, pixels
//   dpi D                   window 0's
//   font PIXELS NAME        the controls' font: height, hex face name
//   outer L T R B           window 0's frame, screen coordinates
//   client X Y W H          its client area: origin on the screen, size
//   caption TEXT            its title
//   focus N                 the focused control, -1 for none
//   keys TABS ENTERS        Tab and Enter keys the window took so far (a
//                           test knows its key has been handled by them)
//   closes N                close requests the window took so far (a test
//                           tells a request that never arrived from a
//                           program that does not end)
//   box CAPTION TEXT        while a message box shows
//   tip N TEXT              the last tip shown, and whose
//   control N KIND E C X Y W H TEXT
//                           KIND label|field|button|check; E 1 while enabled;
//                           C the times enabled since created; place in
//                           client pixels
#include <cstdio>
#include <string>

#include "platform/base_win32/utf16.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform::win32 {
namespace {

std::wstring StateFile() {
  static const std::wstring path = [] {
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD n = GetEnvironmentVariableW(L"PULSEGEN_TEST_STATE_FILE", buffer, MAX_PATH * 4);
    return n > 0 && n < MAX_PATH * 4 ? std::wstring(buffer, n) : std::wstring();
  }();
  return path;
}

std::string Hex(const std::wstring& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Utf8FromUtf16(text)) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return "label";
    case ControlKind::DigitField:
      return "field";
    case ControlKind::PushButton:
      return "button";
    case ControlKind::CheckBox:
      return "check";
  }
  return "?";
}

std::wstring TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

std::string Numbers(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) out += ' ' + std::to_string(v);
  return out;
}

std::string WindowRecords() {
  const Layer& l = L();
  std::string out = "dpi" + Numbers({static_cast<long>(l.dpi)}) + '\n';
  if (l.font != nullptr) {
    LOGFONTW font{};
    GetObjectW(l.font, sizeof font, &font);
    out += "font" + Numbers({std::labs(font.lfHeight)}) + ' ' + Hex(font.lfFaceName) + '\n';
  }
  RECT outer{}, client{};
  GetWindowRect(l.window, &outer);
  GetClientRect(l.window, &client);
  POINT origin{0, 0};
  ClientToScreen(l.window, &origin);
  out += "outer" + Numbers({outer.left, outer.top, outer.right, outer.bottom}) + '\n';
  out += "client" + Numbers({origin.x, origin.y, client.right, client.bottom}) + '\n';
  out += "caption " + Hex(TextOf(l.window)) + '\n';
  out += "focus" + Numbers({ControlNumberOf(GetFocus())}) + '\n';
  out += "keys" + Numbers({l.tabKeys, l.enterKeys}) + '\n';
  out += "closes" + Numbers({l.closeRequests}) + '\n';
  for (int c : l.creationOrder) {
    HWND hwnd = Control(c);
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, l.window, reinterpret_cast<POINT*>(&r), 2);
    const auto i = static_cast<size_t>(c);
    out += "control" + Numbers({c}) + ' ' + KindName(l.kinds[i]) +
           Numbers({IsWindowEnabled(hwnd) ? 1 : 0, l.timesEnabled[i], r.left, r.top,
                    r.right - r.left, r.bottom - r.top}) +
           ' ' + Hex(TextOf(hwnd)) + '\n';
  }
  return out;
}

}  // namespace

void PublishState() {
  const std::wstring& path = StateFile();
  if (path.empty()) return;
  const Layer& l = L();
  std::string out =
      "screen" + Numbers({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}) + '\n';
  if (l.window != nullptr) out += WindowRecords();
  if (!l.boxCaption.empty()) out += "box " + Hex(l.boxCaption) + ' ' + Hex(l.boxText) + '\n';
  if (l.tipControl >= 0) out += "tip" + Numbers({l.tipControl}) + ' ' + Hex(l.tipText) + '\n';
  // Whole or not at all: a reader never sees half a state.
  const std::wstring temporary = path + L".tmp";
  FILE* file = _wfopen(temporary.c_str(), L"wb");
  if (file == nullptr) return;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) == 0 && written) {
    MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
}

}  // namespace platform::win32
