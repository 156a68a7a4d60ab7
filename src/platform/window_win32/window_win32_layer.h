// Inside the Win32 window backend: the layer's state and the helpers its
// files share. Not a service of its own.
//
// Cross-thread calls: a caller on another thread queues a Request under the
// layer's mutex, posts a wake-up to the layer's message-only window and
// sleeps on a condition variable. The main thread serves the queue in that
// window's procedure, which every message loop of the thread runs: our
// event wait and the system's modal loops alike (a message box, moving the
// window, the system menu). WindowLayerEnd marks the layer as stopped under
// the same mutex, drops the queue and wakes every caller.
//
// Threads: main thread, except where said.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace platform::win32 {

// Control N is the child window with id kFirstChildId + N (tools that look
// at the window from outside find it so).
inline constexpr int kFirstChildId = 100;

// A call queued by another thread for the main thread to run.
struct Request {
  std::function<int()> call;
  int result = 0;
  bool done = false;
};

// A control's place in client pixels as the program gave it, before scaling.
struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Layer {
  // Shared with other threads, guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable served;
  std::deque<Request*> requests;
  bool running = false;
  HWND messenger = nullptr;  // the message-only window that serves requests

  // Readable from any thread without a round trip.
  std::atomic<DWORD> mainThread{0};
  std::atomic<int> windowOpen{0};
  std::array<std::atomic<int>, kMaxControls> checked{};

  // Main thread only.
  bool initialised = false;
  bool english = false;  // the texts are looked up in the English table
  HINSTANCE instance = nullptr;
  HWND window = nullptr;  // window 0
  HWND tooltip = nullptr;
  HWND shownTip = nullptr;  // the tracking tooltip of ControlShowTip, made when first needed
  std::wstring shownTipText;
  HFONT font = nullptr;  // the controls' font, owned
  UINT dpi = 96;         // window 0's
  double scale = 1.0;    // the layout's: DPI and text size (window_win32_scale.cpp)
  Place client;          // window 0's client size as given (x, y unused)
  std::array<HWND, kMaxControls> controls{};
  std::array<ControlKind, kMaxControls> kinds{};
  std::array<Place, kMaxControls> places{};
  std::array<TipSource, kMaxControls> tips{};
  std::array<long, kMaxControls> timesEnabled{};  // disabled -> enabled changes
  std::vector<int> creationOrder;
  std::deque<WindowEvent> events;
  std::vector<std::pair<int, std::wstring>> fitTexts;  // texts the font must fit
  std::wstring tipText;              // the tip being shown: the tooltip reads it after we return
  int tipControl = -1;               // whose tip that is
  std::wstring boxCaption, boxText;  // the message box while it shows
  long tabKeys = 0, enterKeys = 0;   // keys the window's rules took, for tests
  long closeRequests = 0;            // close requests window 0 took, for tests
  int staleFocus = -1;               // had the focus when it was disabled
  bool quietFocus = false;           // focus changes made by the layer give no event
};

// The layer. Never destroyed: a detached worker may still call in while the
// process exits. Any thread (what it may touch is said above).
Layer& L();

// Any thread.
bool OnMainThread();

// Windows-1251 bytes to the API's UTF-16 and back.
std::wstring Wide(const std::string& text1251);
std::string From(const std::wstring& text);

// Queues a window event for WaitEvent.
void PushEvent(EventKind kind, int control = -1);

// Control `control`'s window, or nullptr; a window's control number, or -1.
HWND Control(int control);
int ControlNumberOf(HWND hwnd);
bool IsField(int control);
bool TakesFocus(int control);

// window_win32_requests.cpp: runs `call` on the main thread, inline there,
// queued from any other thread. Gives 0 once the layer has ended. Any thread.
int CallOnMain(std::function<int()> call);
bool StartMessenger();  // the message-only window; main thread, at init
void StopMessenger();   // drops the queue, releases callers; at the end
// Posts a close request from any thread (a console's Ctrl-C, say).
void PostCloseRequest();

// window_win32_language.cpp: picks the catalogue from the user's languages.
void ChooseCatalogue();

// window_win32_input.cpp: the keyboard rules of the window (Tab walk, Enter,
// digits). Returns true when `message` was handled and must not be
// dispatched. Also makes a field keep to digits (subclassing it).
bool PreTranslate(const MSG& message);
void KeepToDigits(HWND field);

// window_win32_scale.cpp: the layout's scale and the controls' font.
void ComputeScale();             // L().dpi, L().scale from the window and the system
int Scaled(int pixels);          // pixels * L().scale, rounded
void PlaceControl(int control);  // at its scaled place
void RefitFont();                // the largest font at which every fit text fits
UINT DpiOf(HWND hwnd);
RECT OuterRect(int clientWidth, int clientHeight);  // centred on the primary screen

// window_win32_tips.cpp: the tooltip window, and the tip of a control.
void CreateTooltip();
void AttachTip(int control);
bool OnTooltipNotify(const NMHDR* header);

// window_win32.cpp: a modal message box with one OK button and `icon`
// (MB_ICONERROR, ..., or 0), published while it shows; MessageBoxW's
// answer. Usable before the layer starts.
int ShowBox(const std::wstring& caption, const std::wstring& text, UINT icon);

// window_win32_publish.cpp: the window's state in the file that
// PULSEGEN_TEST_STATE_FILE names, for tests that drive the window from
// outside; nothing at all when it is not set.
void PublishState();

}  // namespace platform::win32
