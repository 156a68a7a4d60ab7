// Qt 6 Widgets backend of the window layer.
//
// Cross-thread calls: a caller on another thread queues a Request under the
// layer's mutex, wakes the main thread's event dispatcher and sleeps on a
// condition variable. The dispatcher reports `awake` each time it is about to
// handle events, in WaitEvent's blocking wait and in any modal loop (message
// box, window move) alike; the queue is served there. WindowLayerEnd marks
// the layer as stopped under the same mutex, drops the queue and wakes every
// caller, so nobody waits on a main thread that has gone.
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDirIterator>
#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text_1251.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_qt_desktop.h"
#include "platform/window_qt_testing.h"

namespace platform {
namespace {

const char* const kControlProperty = "pulsegenControl";

struct Request {
  std::function<int()> call;
  int result = 0;
  bool done = false;
};

class ControlFilter;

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
  QMetaObject::Connection serveConnection;
  ControlFilter* filter = nullptr;
  QObject* tipFilter = nullptr;
  QWidget* window = nullptr;  // a MainWindow
  std::array<QWidget*, kMaxControls> controls{};
  std::array<ControlKind, kMaxControls> kinds{};
  std::array<TipSource, kMaxControls> tips{};
  std::vector<int> creationOrder;
  std::deque<WindowEvent> events;
  std::vector<desktop::FitItem> fitTexts;  // texts the controls' font must fit
  QMessageBox* box = nullptr;              // the message box while it shows
  int staleFocus = -1;                     // had the focus when it was disabled
  bool quietFocus = false;                 // focus changes made by the layer give no event
};

// Never destroyed: a detached worker may still call in while the process exits.
Layer& L() {
  static Layer* layer = new Layer;
  return *layer;
}

bool OnMainThread() { return std::this_thread::get_id() == L().mainThread.load(); }

QString ToQt(const std::string& text1251) { return QString::fromUtf8(Utf8From1251(text1251)); }
std::string FromQt(const QString& text) { return Utf8To1251(text.toUtf8().toStdString()); }

void PushEvent(EventKind kind, int control = -1) { L().events.push_back({kind, control}); }

QWidget* Control(int control) {
  if (control < 0 || control >= kMaxControls) return nullptr;
  return L().controls[static_cast<size_t>(control)];
}

int ControlNumberOf(const QObject* object) {
  if (object == nullptr) return -1;
  const QVariant v = object->property(kControlProperty);
  return v.isValid() ? v.toInt() : -1;
}

bool TakesFocus(int control) {
  return L().kinds[static_cast<size_t>(control)] != ControlKind::Label;
}

void ServeRequests() {
  Layer& l = L();
  std::unique_lock lock(l.mutex);
  while (!l.requests.empty()) {
    Request* request = l.requests.front();
    l.requests.pop_front();
    lock.unlock();
    const int result = request->call();
    lock.lock();
    request->result = result;
    request->done = true;
  }
  l.served.notify_all();
}

// Runs `call` on the main thread: inline there, queued from anywhere else.
int CallOnMain(std::function<int()> call) {
  Layer& l = L();
  if (OnMainThread()) return call();
  Request request{std::move(call)};
  std::unique_lock lock(l.mutex);
  if (!l.running) return 0;
  l.requests.push_back(&request);
  // The main thread's event dispatcher reports `awake` each time it is about
  // to handle events, also inside a modal loop; ServeRequests runs there. A
  // wake-up carries no data: the request itself passes under our mutex.
  l.dispatcher->wakeUp();
  l.served.wait(lock, [&] { return request.done || !l.running; });
  return request.done ? request.result : 0;
}

// The next (or previous) enabled, visible tab stop after `from` in creation
// order, wrapping; `from` = -1 starts before the first (or after the last).
QWidget* NextTabStop(int from, bool forward) {
  Layer& l = L();
  std::vector<int> stops;
  for (int n : l.creationOrder) {
    if (TakesFocus(n)) stops.push_back(n);
  }
  if (stops.empty()) return nullptr;
  const int count = static_cast<int>(stops.size());
  int index = forward ? -1 : count;
  for (int i = 0; i < count; ++i) {
    if (stops[static_cast<size_t>(i)] == from) index = i;
  }
  for (int step = 1; step <= count; ++step) {
    const int i = ((index + (forward ? step : -step)) % count + count) % count;
    QWidget* w = Control(stops[static_cast<size_t>(i)]);
    if (w->isEnabled() && w->isVisibleTo(l.window)) return w;
  }
  return nullptr;
}

class MainWindow : public QWidget {
 public:
  MainWindow()
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

  bool allowClose = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (allowClose) {
      e->accept();
      return;
    }
    // A close request only reports itself; the program closes the window.
    e->ignore();
    PushEvent(EventKind::Close);
  }

  // The Tab walk: enabled tab stops in creation order, wrapping. Qt also
  // calls this when the focused control is being disabled; the control then
  // keeps no focus and Tab waits until the user moves on with Shift+Tab.
  bool focusNextPrevChild(bool next) override {
    Layer& l = L();
    QWidget* focus = QApplication::focusWidget();
    const int current = ControlNumberOf(focus);
    if (current >= 0 && !focus->isEnabled()) {
      l.staleFocus = current;
      return false;
    }
    if (current < 0 && l.staleFocus >= 0 && next) return true;
    QWidget* target = NextTabStop(current < 0 ? -1 : current, next);
    if (target != nullptr) target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::WindowActivate:
        PushEvent(EventKind::Other);
        break;
      case QEvent::WindowDeactivate:
        // Activation gives no control the focus: park it on the window. A
        // control disabled while it had the focus is forgotten too, so that
        // on return Tab starts from the first control and the control does
        // not take the focus back when it is enabled again.
        setFocus(Qt::ActiveWindowFocusReason);
        L().staleFocus = -1;
        PushEvent(EventKind::Other);
        break;
      case QEvent::Move:
        PushEvent(EventKind::Other);
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }
};

// What a field may take from a key or an input method: the ASCII digits, and
// control characters, which a field never inserts (Backspace, Ctrl+A and the
// like bring those).
bool FieldMayTake(QChar c) {
  return (c >= u'0' && c <= u'9') || c.category() == QChar::Other_Control;
}

bool FieldMayTake(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return FieldMayTake(c); });
}

// Digit fields: text other than 0-9 from a key or an input method is refused,
// whatever the modifiers; editing keys, shortcuts (paste included) and Tab
// pass. Focus changes become events.
class ControlFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    const int control = ControlNumberOf(object);
    if (control < 0) return false;
    Layer& l = L();
    switch (e->type()) {
      case QEvent::KeyPress:
        return IsField(control) && RefuseKey(static_cast<QKeyEvent*>(e));
      case QEvent::InputMethod:
        return IsField(control) && RefuseCommit(object, static_cast<QInputMethodEvent*>(e));
      case QEvent::FocusIn:
        l.staleFocus = -1;
        if (IsField(control) && !l.quietFocus) PushEvent(EventKind::Control, control);
        return false;
      case QEvent::FocusOut:
        if (IsField(control) && !l.quietFocus) PushEvent(EventKind::Control, control);
        return false;
      default:
        return false;
    }
  }

 private:
  // Only fields report focus changes; buttons and check boxes report clicks.
  static bool IsField(int control) {
    return L().kinds[static_cast<size_t>(control)] == ControlKind::DigitField;
  }

  // The decision rests on the text the key would insert, not on the key.
  static bool RefuseKey(const QKeyEvent* key) {
    const QString text = key->text();
    if (FieldMayTake(text)) return false;
    // Ctrl and Ctrl+Shift make a shortcut (Ctrl+A, Ctrl+V, Ctrl+Shift+Z):
    // the field never inserts their text, except a formatting character.
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const bool shortcut =
        modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool formatting = std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Format; });
    return !shortcut || formatting;
  }

  // An input method's commit of anything but digits is dropped; what it is
  // still composing (the preedit) goes on as it was.
  static bool RefuseCommit(QObject* field, const QInputMethodEvent* e) {
    if (FieldMayTake(e->commitString())) return false;
    QInputMethodEvent withoutCommit(e->preeditString(), e->attributes());
    QCoreApplication::sendEvent(field, &withoutCommit);
    return true;
  }
};

// The tip of `control` computed now, or an empty text when it has none.
QString TipText(int control) {
  if (control < 0 || control >= kMaxControls) return {};
  const TipSource source = L().tips[static_cast<size_t>(control)];
  return source != nullptr ? ToQt(source()) : QString();
}

// Shows a control's tip when the toolkit asks for a tooltip: the text is
// computed at that moment, not kept up to date.
class TipFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    const int control = ControlNumberOf(object);
    const QString text = TipText(control);
    if (text.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text,
                       static_cast<QWidget*>(object));
    return true;
  }
};

// A label with a tip, as assistive technology sees it: static text named by
// what it shows, described by its tip computed when it is read.
class AccessibleTipLabel : public QAccessibleWidget {
 public:
  explicit AccessibleTipLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    if (kind == QAccessible::Description) return TipText(ControlNumberOf(widget()));
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  const int control = ControlNumberOf(label);
  if (control < 0 || L().tips[static_cast<size_t>(control)] == nullptr) return nullptr;
  return new AccessibleTipLabel(label);
}

// Every size rendered from resources/pulsegen.svg at build time, compiled in
// as :/icon/<px>.png; the window manager picks the size it shows.
QIcon AppIcon() {
  QIcon icon;
  QDirIterator png(QStringLiteral(":/icon"), {QStringLiteral("*.png")}, QDir::Files);
  while (png.hasNext()) icon.addFile(png.next());
  return icon;
}

void DestroyWindow() {
  Layer& l = L();
  if (l.window == nullptr) return;
  desktop::StopX11Watch();
  l.windowOpen.store(0);
  for (auto& c : l.checked) c.store(0);
  ThreadWakeAll();  // a thread waiting on a check box sees it gone, unchecked
  l.controls.fill(nullptr);
  l.tips.fill(nullptr);
  l.creationOrder.clear();
  l.fitTexts.clear();
  l.staleFocus = -1;
  auto* window = static_cast<MainWindow*>(l.window);
  l.window = nullptr;
  window->allowClose = true;
  window->close();
  delete window;
}

// Gives window 0 (and so every control) the font that fits all fit texts.
void RefitFont() {
  Layer& l = L();
  if (l.window == nullptr) return;
  const QFont font = desktop::FitFont(QApplication::font(), l.fitTexts);
  if (font != l.window->font()) l.window->setFont(font);
}

// A request to end from outside: the same as the user's close request, and
// a message box then showing is closed, so that start-up reaches the loop.
void OnEndSignal() {
  PushEvent(EventKind::Close);
  if (L().box != nullptr) L().box->reject();
}

}  // namespace

int WindowLayerInit(std::string* error) {
  Layer& l = L();
  if (l.app != nullptr) return 1;
  std::string platformName;
  if (!desktop::ChoosePlatform(&platformName, error)) return 0;
  desktop::InstallFatalHandler();
  // Qt keeps pointers to its arguments for the life of the application.
  static std::array<std::string, 3> arguments;
  static std::array<char*, 4> argv;
  static int argc;
  arguments = {"pulsegen", "-platform", platformName};
  argc = platformName.empty() ? 1 : 3;
  for (int i = 0; i < argc; ++i)
    argv[static_cast<size_t>(i)] = arguments[static_cast<size_t>(i)].data();
  argv[static_cast<size_t>(argc)] = nullptr;
  l.mainThread.store(std::this_thread::get_id());
  l.app = new QApplication(argc, argv.data());
  QApplication::setQuitOnLastWindowClosed(false);
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  l.serveConnection =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &ServeRequests);
  l.filter = new ControlFilter;
  l.tipFilter = new TipFilter;
  // Ours is asked before the toolkit's own: the last installed comes first.
  // The toolkit forgets its factories with each application object, and
  // installs one only once.
  QAccessible::installFactory(AccessibleFactory);
  l.events.clear();
  std::lock_guard lock(l.mutex);
  l.dispatcher = dispatcher;
  l.running = true;
  return 1;
}

int WindowCloseOnSignals() {
  assert(L().app == nullptr || OnMainThread());
  desktop::StartSignalWatch(OnEndSignal);
  return 1;
}

void WindowSetLostHook(void (*hook)()) { desktop::SetLostHook(hook); }

void WindowLayerEnd() {
  Layer& l = L();
  if (l.app == nullptr) return;
  assert(OnMainThread());
  {
    std::lock_guard lock(l.mutex);
    l.running = false;
    l.dispatcher = nullptr;
    l.requests.clear();  // their callers wake and return 0
    l.served.notify_all();
  }
  desktop::StopSignalWatch();
  DestroyWindow();
  delete l.filter;
  l.filter = nullptr;
  delete l.tipFilter;
  l.tipFilter = nullptr;
  QObject::disconnect(l.serveConnection);
  l.events.clear();
  delete l.app;
  l.app = nullptr;
  l.mainThread.store(std::thread::id{});
}

int WindowOpen(int window, int clientWidth, int clientHeight, const std::string& caption) {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  if (window != 0 || l.app == nullptr || l.window != nullptr) return 0;
  auto* w = new MainWindow;
  w->setFixedSize(clientWidth, clientHeight);
  w->setWindowTitle(ToQt(caption));
  w->setWindowIcon(AppIcon());
  w->setCursor(Qt::ArrowCursor);
  w->setBackgroundRole(QPalette::Window);
  w->setAutoFillBackground(true);
  // Centred on the whole primary screen, the outer size capped to it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const int outerW = std::min(clientWidth, area.width());
    const int outerH = std::min(clientHeight, area.height());
    w->move(area.x() + (area.width() - outerW) / 2, area.y() + (area.height() - outerH) / 2);
  }
  w->setFocus(Qt::OtherFocusReason);  // no control focused on opening
  l.window = w;
  l.windowOpen.store(1);
  desktop::StartX11Watch(w, [] { PushEvent(EventKind::Close); });
  w->show();
  return 1;
}

int WindowExists(int window) { return window == 0 ? L().windowOpen.load() : 0; }

int WindowClose(int window) {
  if (window != 0) return 0;
  return CallOnMain([] {
    if (L().window == nullptr) return 0;
    DestroyWindow();
    return 1;
  });
}

int ControlCreate(int control, ControlKind kind, int x, int y, int width, int height,
                  const std::string& text, unsigned flags) {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  if (control < 0 || control >= kMaxControls || l.window == nullptr || Control(control) != nullptr)
    return 0;
  QWidget* parent = l.window;
  QWidget* widget = nullptr;
  const size_t index = static_cast<size_t>(control);
  switch (kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(ToQt(text), parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(((flags & kControlCentred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::DigitField: {
      auto* field = new QLineEdit(parent);
      field->setMaxLength(std::numeric_limits<int>::max());  // no limit of ours
      field->setText(ToQt(text));
      field->setFrame(true);
      field->setAttribute(Qt::WA_InputMethodEnabled, false);
      field->setAcceptDrops(false);
      QObject::connect(field, &QLineEdit::textChanged,
                       [control] { PushEvent(EventKind::Control, control); });
      widget = field;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(ToQt(text), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      QObject::connect(button, &QPushButton::clicked,
                       [control] { PushEvent(EventKind::Control, control); });
      widget = button;
      break;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(ToQt(text), parent);
      QObject::connect(box, &QCheckBox::toggled, [control](bool on) {
        L().checked[static_cast<size_t>(control)].store(on ? 1 : 0);
        ThreadWakeAll();  // threads waiting on the box test it again at once
        PushEvent(EventKind::Control, control);
      });
      widget = box;
      break;
    }
  }
  widget->setProperty(kControlProperty, control);
  if (kind != ControlKind::Label) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(l.filter);
  }
  widget->setGeometry(x, y, width, height);
  if (flags & kControlDisabled) widget->setEnabled(false);
  l.controls[index] = widget;
  l.kinds[index] = kind;
  l.checked[index].store(0);
  l.creationOrder.push_back(control);
  widget->show();
  if (kind != ControlKind::DigitField) {
    l.fitTexts.emplace_back(widget, ToQt(text));
    RefitFont();
  }
  return 1;
}

int ControlFitText(int control, const std::string& text) {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  QWidget* w = Control(control);
  if (w == nullptr) return 0;
  l.fitTexts.emplace_back(w, ToQt(text));
  RefitFont();
  return 1;
}

int ControlSetLabel(int control, int label) {
  assert(L().app == nullptr || OnMainThread());
  auto* l = qobject_cast<QLabel*>(Control(label));
  QWidget* w = Control(control);
  if (l == nullptr || w == nullptr) return 0;
  // The toolkit names a control after the label whose buddy it is. Plain
  // text without '&' gives the label no shortcut.
  l->setBuddy(w);
  return 1;
}

int ControlEnable(int control, int enabled) {
  return CallOnMain([control, enabled] {
    QWidget* w = Control(control);
    if (w == nullptr) return 0;
    Layer& l = L();
    w->setEnabled(enabled != 0);
    // A control that lost the focus by being disabled gets it back when it
    // is enabled again, as long as nothing else took it meanwhile.
    if (enabled != 0 && l.staleFocus == control &&
        ControlNumberOf(QApplication::focusWidget()) < 0) {
      l.quietFocus = true;
      w->setFocus(Qt::OtherFocusReason);
      l.quietFocus = false;
      l.staleFocus = -1;
    }
    return 1;
  });
}

int ControlIsEnabled(int control) {
  return CallOnMain([control] {
    QWidget* w = Control(control);
    return w != nullptr && w->isEnabled() ? 1 : 0;
  });
}

int ControlGetText(int control, std::string* text) {
  if (text == nullptr) return 0;
  text->clear();
  std::string result;
  const int ok = CallOnMain([control, &result] {
    QWidget* w = Control(control);
    if (w == nullptr) return 0;
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
      result = FromQt(field->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      result = FromQt(label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      result = FromQt(button->text());
    }
    return 1;
  });
  if (ok) *text = std::move(result);
  return ok;
}

int ControlSetText(int control, const std::string& text) {
  return CallOnMain([control, &text] {
    QWidget* w = Control(control);
    if (w == nullptr) return 0;
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
      field->setText(ToQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(ToQt(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(ToQt(text));
    }
    return 1;
  });
}

int WindowCallOnMain(int (*call)(void* argument), void* argument) {
  if (call == nullptr) return 0;
  return CallOnMain([call, argument] { return call(argument); });
}

int ControlSetTipSource(int control, TipSource source) {
  return CallOnMain([control, source] {
    QWidget* w = Control(control);
    if (w == nullptr) return 0;
    Layer& l = L();
    l.tips[static_cast<size_t>(control)] = source;
    w->removeEventFilter(l.tipFilter);
    if (source != nullptr) w->installEventFilter(l.tipFilter);
    // The toolkit resolves (and caches) a widget's accessible interface as
    // soon as it is created; drop that one so the next query meets ours.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(w)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    return 1;
  });
}

int ControlIsChecked(int control) {
  if (control < 0 || control >= kMaxControls) return 0;
  return L().checked[static_cast<size_t>(control)].load();
}

WindowEvent WaitEvent() {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  while (l.app != nullptr) {
    if (!l.events.empty()) {
      const WindowEvent e = l.events.front();
      l.events.pop_front();
      return e;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return {};
}

int ShowMessageBox(const std::string& caption, const std::string& text) {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  if (l.app == nullptr) return 0;
  QMessageBox box(QMessageBox::NoIcon, ToQt(caption), ToQt(text), QMessageBox::Ok, nullptr);
  l.box = &box;
  box.exec();
  l.box = nullptr;
  return 1;
}

QWidget* TestWindowWidget() { return L().window; }

QWidget* TestControlWidget(int control) { return Control(control); }

WindowEvent TestPollEvent() {
  Layer& l = L();
  if (l.app == nullptr) return {};
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (l.events.empty()) return {};
  const WindowEvent e = l.events.front();
  l.events.pop_front();
  return e;
}

int TestStaleFocus() { return L().staleFocus; }

int TestPendingRequests() {
  std::lock_guard lock(L().mutex);
  return static_cast<int>(L().requests.size());
}

}  // namespace platform
