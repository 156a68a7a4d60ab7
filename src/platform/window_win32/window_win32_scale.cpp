// The layout's scale and the controls' font. The program gives places in
// pixels for 96 dpi and the system's default text size; the layout grows
// with the window's DPI (per monitor) and with the user's text size (the
// message font, which Windows' "make text bigger" enlarges), keeping its
// proportions, as the Linux window grows with Xft.dpi and the desktop font.
// The controls' font is the message font, made smaller only where a text
// would not fit its control whole.
#include <algorithm>
#include <cmath>

#include "platform/window_win32/window_win32_layer.h"

namespace platform::win32 {
namespace {

constexpr double kBaseDpi = 96.0;
// The message font's height at 96 dpi and the default text size, in pixels
// (Segoe UI 9 pt); a larger one scales the layout by its ratio to this.
constexpr double kReferenceTextPixels = 12.0;
constexpr double kSmallestPoints = 7.0;

// Functions of Windows 10 1607 and later, looked up so that an older system
// still runs the program at its system DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);

template <typename Fn>
Fn User32(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

LOGFONTW MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  static const auto forDpi = User32<ParametersForDpiFn>("SystemParametersInfoForDpi");
  if (forDpi == nullptr || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }
  return metrics.lfMessageFont;
}

int Metric(int index, UINT dpi) {
  static const auto forDpi = User32<MetricsForDpiFn>("GetSystemMetricsForDpi");
  return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

// Whether `text` shows whole in `control` with the font selected into `dc`:
// a label's text wrapped at words within its size, a button's or a check
// box's one line in the room its frame or box leaves.
bool Fits(HDC dc, int control, const std::wstring& text) {
  const Layer& l = L();
  RECT area{};
  GetClientRect(Control(control), &area);
  const int width = area.right, height = area.bottom;
  const ControlKind kind = l.kinds[static_cast<size_t>(control)];
  if (kind == ControlKind::Label) {
    RECT needed{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    return needed.right <= width && needed.bottom <= height;
  }
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  const int edge = Metric(SM_CXEDGE, l.dpi);
  const int room = kind == ControlKind::CheckBox
                       ? width - Metric(SM_CXMENUCHECK, l.dpi) - 2 * edge
                       : width - 4 * edge;  // the frame and its inner margin, each side
  return size.cx <= room && size.cy <= height;
}

bool AllFit(HFONT font) {
  HDC dc = GetDC(L().window);
  HGDIOBJ old = SelectObject(dc, font);
  bool fits = true;
  for (const auto& [control, text] : L().fitTexts) {
    if (!Fits(dc, control, text)) {
      fits = false;
      break;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(L().window, dc);
  return fits;
}

}  // namespace

UINT DpiOf(HWND hwnd) {
  static const auto forWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  if (forWindow != nullptr) return forWindow(hwnd);
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return static_cast<UINT>(dpi);
}

void ComputeScale() {
  Layer& l = L();
  l.dpi = DpiOf(l.window);
  const LOGFONTW font = MessageFont(l.dpi);
  const double textPixels96 = std::abs(font.lfHeight) * kBaseDpi / l.dpi;
  l.scale = l.dpi / kBaseDpi * std::max(1.0, textPixels96 / kReferenceTextPixels);
}

int Scaled(int pixels) {
  return static_cast<int>(std::lround(static_cast<double>(pixels) * L().scale));
}

void PlaceControl(int control) {
  const Place& p = L().places[static_cast<size_t>(control)];
  SetWindowPos(Control(control), nullptr, Scaled(p.x), Scaled(p.y), Scaled(p.width),
               Scaled(p.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT OuterRect(int clientWidth, int clientHeight) {
  const Layer& l = L();
  RECT outer{0, 0, clientWidth, clientHeight};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(l.window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(l.window, GWL_EXSTYLE));
  static const auto forDpi = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (forDpi == nullptr || !forDpi(&outer, style, FALSE, exStyle, l.dpi)) {
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  }
  // Centred on the whole primary screen (the taskbar not taken into
  // account), the outer size capped to it, the position truncated.
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const int w = std::min<int>(outer.right - outer.left, screenW);
  const int h = std::min<int>(outer.bottom - outer.top, screenH);
  const int x = (screenW - w) / 2, y = (screenH - h) / 2;
  return {x, y, x + w, y + h};
}

void RefitFont() {
  Layer& l = L();
  if (l.window == nullptr) return;
  LOGFONTW font = MessageFont(l.dpi);
  const int smallest = static_cast<int>(std::lround(kSmallestPoints * l.dpi / 72.0));
  const int largest = std::max(smallest, static_cast<int>(std::abs(font.lfHeight)));
  HFONT chosen = nullptr;
  for (int pixels = largest; pixels >= smallest && chosen == nullptr; --pixels) {
    font.lfHeight = -pixels;
    HFONT candidate = CreateFontIndirectW(&font);
    if (candidate != nullptr && (pixels == smallest || AllFit(candidate))) {
      chosen = candidate;
    } else if (candidate != nullptr) {
      DeleteObject(candidate);
    }
  }
  if (chosen == nullptr) return;
  for (int c : l.creationOrder)
    SendMessageW(Control(c), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
  if (l.font != nullptr) DeleteObject(l.font);
  l.font = chosen;
}

}  // namespace platform::win32
