// Window-and-control service: one top-level window (number 0) and up to
// kMaxControls controls inside it, all addressed by number.
//
// Texts cross this interface as Windows-1251 bytes; the backend converts them
// at the toolkit boundary.
//
// Threads: WindowLayerInit, WindowLayerEnd, WindowCloseOnSignals,
// WindowOpen, ControlCreate, ControlFitText, ControlSetLabel, WaitEvent and
// ShowMessageBox belong to the main thread (asserted). Every
// other call may come from any thread: a call from another thread is queued
// to the main thread, served inside its event wait (or any modal loop it
// runs), and returns only then. Once the layer has ended, a waiting caller is
// released at once with 0 and later calls do nothing and give 0.
//
// Backends: window/ (Qt 6 Widgets, X11 and Wayland) and window_win32/ (the
// Win32 API's standard Static, Edit and Button controls). Where they
// differ, a "Windows:" note says how the second behaves.
//
// Numbers: an operation on a window or control number that is not in use
// does nothing and gives 0.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kMaxControls = 16;

// A DigitField inserts from the keyboard and from input methods only the
// ASCII digits 0-9, whatever the modifiers (Alt, AltGr, Super, the keypad);
// editing keys and Ctrl shortcuts work as usual. Pasted text and the
// program's own texts go in whole and unchanged: a field has no length limit.
enum class ControlKind { Label, DigitField, PushButton, CheckBox };

// ControlCreate flags.
inline constexpr unsigned kControlCentred = 1u;   // label text centred
inline constexpr unsigned kControlDisabled = 2u;  // created disabled

enum class EventKind {
  None,     // the layer has ended: nothing more will come
  Control,  // a control changed, was clicked or gained/lost the focus
  Close,    // the user asked to close window 0 (it stays open)
  Other,    // activation, move and the like
};

struct WindowEvent {
  EventKind kind = EventKind::None;
  int control = -1;  // the control number for EventKind::Control, else -1
};

// --- The command line and words outside the window ---
// Both may be used before WindowLayerInit and without it, from the main
// thread: a program reads its command line before it starts the toolkit.

// One of the toolkit's own command-line options, which the program hands on
// to WindowLayerInit unchanged.
struct ToolkitOption {
  const char* name;  // without the leading dash
  bool takesValue;
  bool equalsForm;  // also read as "-name=value"
};

// How a command line looks on this system.
struct CommandLineConventions {
  // The toolkit's options, in "-name" and "--name" forms (and "-name=value"
  // where equalsForm says so). Windows: none.
  std::span<const ToolkitOption> toolkitOptions;
  // What the usage line shows after the program's name for them: for
  // example " [QT-OPTION...]"; "" when there are none.
  const char* usageOperands;
  // A word that asks for the help besides --help and -h, or nullptr.
  // Windows: "/?".
  const char* helpSwitch;
  // Lines for the help saying what the toolkit's options are (each ending
  // in a newline), or "" when there are none.
  const char* toolkitHelp;
  // Where the manual is, for the help's last line.
  const char* manual;
  // The quote around a word in a message: '\'' as the GNU tools quote,
  // Windows: '"' as Windows shows a name.
  char quote;
};
const CommandLineConventions& WindowCommandLine();

// What a text outside the window is: an answer the user asked for (the
// help, the version) or an error (a usage error, a window that cannot open).
enum class NoticeKind { Answer, Error };

// Tells the user `utf8` (UTF-8, ending in a newline): an answer goes to
// standard output, an error to standard error. True when it was written (or
// shown and closed).
// Windows: a program with a window has no console of its own; the text goes
// to a standard handle the starter redirected to a file or pipe, else to the
// console of the program that started it (as UTF-16), else into a message
// box captioned `caption` (UTF-8), which returns once the user closed it.
bool TellUser(NoticeKind kind, const std::string& caption, const std::string& utf8);

// Starts the toolkit. Returns 1, or 0 with a one-line reason in *error when
// no display can be reached (the process does not abort).
// The display: the -platform option or QT_QPA_PLATFORM when one is given
// (the option first); otherwise X11 when -display or DISPLAY names one
// (also when WAYLAND_DISPLAY is set as well: only on X11 can the window
// place itself), and Wayland when only WAYLAND_DISPLAY is set.
// `toolkitOptions` is the toolkit's own command line without the program
// name, for example {"-style", "Fusion"}; the caller has checked it.
// Windows: `toolkitOptions` are Qt's and are ignored; 0 only when the
// system refuses the window classes.
int WindowLayerInit(std::string* error, const std::vector<std::string>& toolkitOptions = {});

// From now on SIGTERM, SIGINT and SIGHUP each arrive as a close request
// (EventKind::Close; a message box then showing is closed as well). A signal
// that is ignored when this is called stays ignored. The second of these
// signals ends the process at once, by the signal's default action, so that
// a shutdown that hangs can still be ended. Returns 1. The handlers stay for
// the life of the process; calling it again changes nothing.
// Windows: the console's Ctrl-C, Ctrl-Break and close events (when the
// program has a console) do this, the second one left to the system.
int WindowCloseOnSignals();

// `hook` runs once, on the thread that reports it, when the toolkit cannot go
// on (the connection to the display broke, or a fatal toolkit error); then
// one line goes to standard error and the process ends with exit code 1. It
// must be safe from any thread: it is meant for closing devices whose output
// must be complete (a sound device). nullptr removes it.
// Windows: a display cannot go away; the hook is never run.
void WindowSetLostHook(void (*hook)());

// Closes whatever windows remain, releases every caller still waiting on the
// main thread, and makes all later calls no-ops. Safe to call twice.
void WindowLayerEnd();

// Opens window 0: fixed client size in pixels, caption, the application
// icon, centred on the primary screen and shown. Sizes and positions of the
// window and its controls are given for the desktop's default text size (11
// points); with a larger desktop font, each is multiplied by desktop points
// / 11 and rounded, so the layout keeps its proportions and the text can be
// as large as the user asked (DPI and display scaling come on top). Centring places the outer
// frame: the client size plus the frame the window manager reports
// (_NET_FRAME_EXTENTS on X11, read once the window has been framed), capped
// to the screen, at half the remaining width and height (truncated). With no
// window manager the client area is centred; on Wayland the compositor
// places the window, and the window draws its own title bar above the
// client area (caption, elided with an ellipsis only if it cannot fit, and
// a close box; no maximise or minimise), since a compositor may draw none. If another client
// destroys the window, that arrives as a close request. Returns 1, or 0 if the number is not 0, the
// window is already open or the layer is not running.
// Windows: the layout is given for 96 dpi and the default text size (a
// message font 12 px high at 96 dpi, Segoe UI 9 pt); each size and
// position is multiplied by the window's DPI / 96 and by the message font's
// height at 96 dpi / 12 px when that is larger ("make text bigger"), and
// rounded. The window is aware of each monitor's DPI (v2) and lays itself
// out again when moved to another. The outer frame is the client size plus
// the frame of a caption, system menu and close box (AdjustWindowRectEx),
// centred on the primary screen as above.
int WindowOpen(int window, int clientWidth, int clientHeight, const std::string& caption);

// 1 while window `window` is open.
int WindowExists(int window);

// Closes window `window` and destroys its controls. 1 if it was open.
int WindowClose(int window);

// Creates control `control` (0 <= control < kMaxControls) in window 0 at
// client position (x, y) with the given size, initial text and flags.
// Returns 0 if the number is in use or out of range, or window 0 is not open.
int ControlCreate(int control, ControlKind kind, int x, int y, int width, int height,
                  const std::string& text, unsigned flags);

// The controls share one font: the desktop's GUI font family at the largest
// size, in half points from the desktop's size down to 7 points, at which
// every control's initial text and every text given to ControlFitText fits
// its control (as scaled by WindowOpen) whole (labels wrapping words, buttons and the check box on
// one line); 7 points when none fits. Fields are left out: they scroll. Makes `text` one of the
// texts the font must fit into `control` (a label's longest possible text, say). 1 on success.
// Windows: the system's message font, from its own height down to 7 points
// in whole pixels.
int ControlFitText(int control, const std::string& text);

// Label `label` names control `control` for assistive technology: the
// control's accessible name is the label's text. 1 on success.
// Windows: the label is moved just before the control in the z-order,
// where the system's accessibility (MSAA) looks for a field's name.
int ControlSetLabel(int control, int label);

// Enables (enabled != 0) or disables a control. 1 on success.
int ControlEnable(int control, int enabled);

// 1 if the control exists and is enabled.
int ControlIsEnabled(int control);

// Copies a control's text into *text. 1 on success; *text is left empty on 0.
int ControlGetText(int control, std::string* text);

// Replaces a control's text. A field reports the change as a control event,
// just as typed text. 1 on success.
int ControlSetText(int control, const std::string& text);

// 1 if the control is a check box and is checked; 0 otherwise, also once the
// control no longer exists. Reads a mirror kept by the main thread, so it
// costs no round trip from a worker. Every toggle calls ThreadWakeAll
// (thread.h), so a thread can sleep until the box changes instead of polling.
int ControlIsChecked(int control);

// Runs `call(argument)` on the main thread and returns its result: inline
// when called there; from another thread it is queued like every other call
// and runs between two events, never beside other main-thread code, so a
// sequence of control changes made inside it is seen as one step. Gives 0
// without running it once the layer has ended.
int WindowCallOnMain(int (*call)(void* argument), void* argument);

// A text computed on demand, as Windows-1251 bytes. Called on the main thread.
using TipSource = std::string (*)();

// Control `control` shows the text `source` gives at that moment as its
// tooltip, and offers the same text as its accessible description; nullptr
// removes it. The text is computed only when it is shown or read, so keeping
// it current costs no event. 1 on success.
// Windows: a tooltip only; the accessible description is not set.
int ControlSetTipSource(int control, TipSource source);

// Shows control `control`'s tip at once, below the control, for `ms`
// milliseconds (1..60000), without the user resting the pointer there: for
// news the user must not miss, such as why a Start played nothing. The text
// is computed now. 1 on success; 0 when the control has no tip source.
// Windows: a tracking tooltip.
int ControlShowTip(int control, int ms);

// --- The user's language ---
// The window's texts are the program's own Russian ones, as Windows-1251
// bytes; these give their form in the user's language, looked up in the
// catalogue WindowLayerInit chose by the rule of platform/base/language.h:
// the user's languages in order (on Linux as gettext reads them from
// LANGUAGE and the locale), the first with texts winning, English where
// none has texts; C and POSIX keep the Russian texts.
// Main thread, while the layer runs; `context` groups texts as the
// catalogue does (for example "pulsegen").

// `text1251` in the user's language, or unchanged when the catalogue has no
// form of it (or there is no catalogue).
// Windows: the user's languages are the user's preferred UI languages in
// order (GetUserPreferredUILanguages); the English catalogue is a table
// generated at build time from the Qt build's pulsegen_en.ts.
std::string TextTranslate(const char* context, const std::string& text1251);

// A text with a count in it ("%n ..."): the catalogue's form for `count`
// with %n replaced by it, or "" when the catalogue has none, so that the
// caller uses its own forms.
std::string TextTranslateCount(const char* context, const std::string& text1251, int count);

// Blocks until the next window event and returns it. Requests of other
// threads are served meanwhile and give no event.
WindowEvent WaitEvent();

// Shows a modal message box with no icon, no owner and one OK button.
// Returns 1 when the user has closed it.
int ShowMessageBox(const std::string& caption, const std::string& text);

}  // namespace platform
