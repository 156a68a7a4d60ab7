// Inside the Qt window backend: the layer's state and the helpers its files
// share (window_qt.cpp, window_qt_requests.cpp, window_qt_input.cpp,
// window_qt_tips.cpp). Not a service of its own.
//
// Cross-thread calls: a caller on another thread queues a Request under the
// layer's mutex, wakes the main thread's event dispatcher and sleeps on a
// condition variable. The dispatcher reports `awake` each time it is about to
// handle events, in WaitEvent's blocking wait and in any modal loop (message
// box, window move) alike; the queue is served there. WindowLayerEnd marks
// the layer as stopped under the same mutex, drops the queue and wakes every
// caller, so nobody waits on a main thread that has gone.
//
// Threads: main thread, except where said.
#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window/window_qt_desktop.h"

namespace platform::qt {

// The property that holds a control widget's number.
inline const char* const kControlProperty = "pulsegenControl";

// A call queued by another thread for the main thread to run.
struct Request {
  std::function<int()> call;
  int result = 0;
  bool done = false;
};

struct Layer {
  // Shared with other threads, guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable served;
  std::deque<Request*> requests;
  bool running = false;
  QAbstractEventDispatcher* dispatcher = nullptr;  // the main thread's, while running

  // Readable from any thread without a round trip.
  std::atomic<std::thread::id> mainThread{};
  std::atomic<int> windowOpen{0};
  std::array<std::atomic<int>, kMaxControls> checked{};

  // Main thread only.
  QApplication* app = nullptr;
  QTranslator* translator = nullptr;  // the user's language's catalogue, if any
  QMetaObject::Connection serveConnection;
  QObject* filter = nullptr;     // the controls' input and focus filter
  QObject* tipFilter = nullptr;  // shows tips computed on demand
  QWidget* window = nullptr;     // a MainWindow
  double scale = 1.0;            // the window's layout scale (desktop::LayoutScale)
  int clientTop = 0;             // the client area's top in the window: below our title bar
  std::array<QWidget*, kMaxControls> controls{};
  std::array<ControlKind, kMaxControls> kinds{};
  std::array<TipSource, kMaxControls> tips{};
  std::array<long, kMaxControls> timesEnabled{};  // disabled -> enabled changes
  std::vector<int> creationOrder;
  std::deque<WindowEvent> events;
  std::vector<desktop::FitItem> fitTexts;  // texts the controls' font must fit
  QMessageBox* box = nullptr;              // the message box while it shows
  int staleFocus = -1;                     // had the focus when it was disabled
  bool quietFocus = false;                 // focus changes made by the layer give no event
};

// The layer. Never destroyed: a detached worker may still call in while the
// process exits. Any thread (what it may touch is said above).
Layer& L();

// Any thread.
bool OnMainThread();

// Windows-1251 bytes to the toolkit's text and back.
QString ToQt(const std::string& text1251);
std::string FromQt(const QString& text);

// Queues a window event for WaitEvent.
void PushEvent(EventKind kind, int control = -1);

// Control `control`'s widget, or nullptr; a widget's control number, or -1.
QWidget* Control(int control);
int ControlNumberOf(const QObject* object);

// Whether control `control` takes the keyboard focus (all but labels).
bool TakesFocus(int control);

// Runs `call` on the main thread: inline there, queued from any other thread
// and served by ServeRequests (connected to the dispatcher's `awake`). Gives
// 0 once the layer has ended. Any thread.
int CallOnMain(std::function<int()> call);
void ServeRequests();

// window_qt_language.cpp: loading the catalogue of the user's language
// (platform/base/language.h; only English has one) at start-up, unloading
// it at the end.
void LoadCatalogue();
void UnloadCatalogue();

// window_qt_input.cpp: the filter that keeps digit fields to digits and
// turns focus changes into events.
QObject* NewControlFilter();

// window_qt_tips.cpp: the filter that shows tips, and the accessibility
// factory that describes a label by its tip (install with each application
// object: the toolkit forgets its factories with it).
QObject* NewTipFilter();
void InstallAccessibleFactory();

// The label that ControlShowTip shows, window 0's child (made when first
// needed, found by this object name; its one QTimer child hides it).
inline constexpr char kShownTipName[] = "pulsegen-shown-tip";
QLabel* ShownTip(QWidget* window);

}  // namespace platform::qt
