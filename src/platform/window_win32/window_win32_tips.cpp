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

// The timer that hides a tip shown at once (a SetTimer id on window 0).
constexpr UINT_PTR kShownTipTimer = 0x7157;

// The tracking tooltip's one tool, placed by us rather than by the pointer.
TOOLINFOW ShownTool(Layer& l) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = l.window;
  tool.uId = 1;
  tool.lpszText = l.shownTipText.data();
  return tool;
}

HWND ShownTipWindow(Layer& l) {
  if (l.shownTip != nullptr) return l.shownTip;
  l.shownTip =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, l.window, nullptr, l.instance, nullptr);
  if (l.shownTip == nullptr) return nullptr;
  SendMessageW(l.shownTip, TTM_SETMAXTIPWIDTH, 0, Scaled(kTipWidth));
  l.shownTipText = L" ";
  TOOLINFOW tool = ShownTool(l);
  SendMessageW(l.shownTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return l.shownTip;
}

void CALLBACK HideShownTip(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  Layer& l = L();
  if (l.shownTip == nullptr) return;
  TOOLINFOW tool = ShownTool(l);
  SendMessageW(l.shownTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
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

int ControlShowTip(int control, int ms) {
  if (ms < 1 || ms > 60'000) return 0;
  return win32::CallOnMain([control, ms] {
    win32::Layer& l = win32::L();
    HWND hwnd = win32::Control(control);
    const TipSource source = hwnd != nullptr ? l.tips[static_cast<size_t>(control)] : nullptr;
    if (source == nullptr || win32::ShownTipWindow(l) == nullptr) return 0;
    l.shownTipText = win32::Wide(source());
    TOOLINFOW tool = win32::ShownTool(l);
    SendMessageW(l.shownTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Below the control's centre, as a tip the pointer raised would stand.
    RECT r{};
    GetWindowRect(hwnd, &r);
    SendMessageW(l.shownTip, TTM_TRACKPOSITION, 0, MAKELPARAM((r.left + r.right) / 2, r.bottom));
    SendMessageW(l.shownTip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(l.window, win32::kShownTipTimer, static_cast<UINT>(ms), win32::HideShownTip);
    l.tipText = l.shownTipText;
    l.tipControl = control;
    win32::PublishState();
    return 1;
  });
}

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
