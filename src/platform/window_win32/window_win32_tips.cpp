// Tips computed on demand: a control's tooltip shows the text its TipSource
// gives at the moment the tip appears.
#include <windows.h>
// commctrl.h and imm.h need windows.h before them.
#include <commctrl.h>

#include "platform/window.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform {
namespace win32 {
namespace {

// Wide enough for the readout's longest line at the default text size;
// longer lines wrap. In pixels at 96 dpi.
constexpr int kTipWidth = 480;

TOOLINFOW ToolFor(HWND control) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = L().window;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  return tool;
}

}  // namespace

void CreateTooltip() {
  Layer& l = L();
  l.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, l.window,
                              nullptr, l.instance, nullptr);
  if (l.tooltip != nullptr) {
    SendMessageW(l.tooltip, TTM_SETMAXTIPWIDTH, 0, Scaled(kTipWidth));
    // Shown as long as the pointer rests on the control: the text is long.
    SendMessageW(l.tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(32767, 0));
  }
}

bool OnTooltipNotify(const NMHDR* header) {
  Layer& l = L();
  if (header->hwndFrom != l.tooltip || header->code != TTN_GETDISPINFOW) return false;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(header));
  const int control = ControlNumberOf(reinterpret_cast<HWND>(header->idFrom));
  const TipSource source = control >= 0 ? l.tips[static_cast<size_t>(control)] : nullptr;
  // The tooltip reads the text after we return: it lives in the layer.
  l.tipText = source != nullptr ? Wide(source()) : std::wstring();
  l.tipControl = control;
  info->lpszText = l.tipText.data();
  PublishState();
  return true;
}

}  // namespace win32

int ControlSetTipSource(int control, TipSource source) {
  return win32::CallOnMain([control, source] {
    HWND hwnd = win32::Control(control);
    win32::Layer& l = win32::L();
    if (hwnd == nullptr || l.tooltip == nullptr) return 0;
    l.tips[static_cast<size_t>(control)] = source;
    TOOLINFOW tool = win32::ToolFor(hwnd);
    SendMessageW(l.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (source != nullptr)
      SendMessageW(l.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    win32::PublishState();
    return 1;
  });
}

}  // namespace platform
