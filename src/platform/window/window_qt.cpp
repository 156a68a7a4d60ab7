// Qt 6 Widgets backend of the window layer: the application, the window and
// its controls. The shared state and the cross-thread calls are in
// window_qt_layer.h and window_qt_requests.cpp, the digit fields' filter in
// window_qt_input.cpp, tips in window_qt_tips.cpp, and the desktop around the
// window (display, signals, frame, font) in window_qt_desktop.h.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/tab_stops.h"
#include "platform/text_1251.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window/window_qt_desktop.h"
#include "platform/window/window_qt_layer.h"
#include "platform/window/window_qt_testing.h"

namespace platform {

using namespace qt;

namespace {

// The next (or previous) enabled, visible tab stop after `from`, wrapping.
QWidget* NextTabStop(int from, bool forward) {
  Layer& l = L();
  const int next = platform::NextTabStop(l.creationOrder, from, forward, TakesFocus, [&](int n) {
    QWidget* w = Control(n);
    return w->isEnabled() && w->isVisibleTo(l.window);
  });
  return next >= 0 ? Control(next) : nullptr;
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
  l.timesEnabled.fill(0);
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

// Shows the controls' enabled states on the window itself, for scripts and
// tests that drive it from outside: on X11 the window's _PULSEGEN_CONTROLS
// property reads "N=E/C ..." for each control N, where E is 1 while it is
// enabled and C counts the times it has been enabled since it was created.
// The counts let a reader that looks now and then still see a change it
// missed (a run that went from playing back to idle between two looks).
void PublishControls() {
  Layer& l = L();
  std::string text;
  for (int c : l.creationOrder) {
    const auto i = static_cast<size_t>(c);
    if (!text.empty()) text += ' ';
    text += std::to_string(c) + '=' + (l.controls[i]->isEnabled() ? '1' : '0') + '/' +
            std::to_string(l.timesEnabled[i]);
  }
  desktop::SetX11TextProperty(l.window, "_PULSEGEN_CONTROLS", text);
}

// A request to end from outside: the same as the user's close request, and
// a message box then showing is closed, so that start-up reaches the loop.
void OnEndSignal() {
  PushEvent(EventKind::Close);
  if (L().box != nullptr) L().box->reject();
}

}  // namespace

int WindowLayerInit(std::string* error, const std::vector<std::string>& toolkitOptions) {
  Layer& l = L();
  if (l.app != nullptr) return 1;
  std::string platformName;
  if (!desktop::ChoosePlatform(toolkitOptions, &platformName, error)) return 0;
  desktop::InstallFatalHandler();
  // Qt keeps pointers to its arguments for the life of the application. Our
  // choice of platform comes first, so that the user's own options win.
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  static int argc;
  arguments = {"pulsegen"};
  if (!platformName.empty()) arguments.insert(arguments.end(), {"-platform", platformName});
  arguments.insert(arguments.end(), toolkitOptions.begin(), toolkitOptions.end());
  argv.clear();
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  l.mainThread.store(std::this_thread::get_id());
  l.app = new QApplication(argc, argv.data());
  QApplication::setQuitOnLastWindowClosed(false);
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  l.serveConnection =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &ServeRequests);
  l.filter = NewControlFilter();
  l.tipFilter = NewTipFilter();
  LoadCatalogue();
  // Ours is asked before the toolkit's own: the last installed comes first.
  // The toolkit forgets its factories with each application object, and
  // installs one only once.
  InstallAccessibleFactory();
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
  UnloadCatalogue();
  QObject::disconnect(l.serveConnection);
  l.events.clear();
  desktop::SettleWayland();
  delete l.app;
  l.app = nullptr;
  l.mainThread.store(std::thread::id{});
}

int WindowOpen(int window, int clientWidth, int clientHeight, const std::string& caption) {
  Layer& l = L();
  assert(l.app == nullptr || OnMainThread());
  if (window != 0 || l.app == nullptr || l.window != nullptr) return 0;
  auto* w = new MainWindow;
  // The desktop's text size, read once: the layout keeps its proportions.
  l.scale = desktop::LayoutScale(QApplication::font());
  clientWidth = desktop::Scaled(clientWidth, l.scale);
  clientHeight = desktop::Scaled(clientHeight, l.scale);
  w->setWindowTitle(ToQt(caption));
  w->setWindowIcon(AppIcon());
  l.clientTop = 0;
  if (desktop::DrawsOwnTitleBar()) {
    // Without the title hints: with them Qt drops the frameless hint.
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    l.clientTop = desktop::AddTitleBar(w, clientWidth, [] { PushEvent(EventKind::Close); });
  }
  w->setFixedSize(clientWidth, l.clientTop + clientHeight);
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
  const double s = l.scale;
  widget->setGeometry(desktop::Scaled(x, s), l.clientTop + desktop::Scaled(y, s),
                      desktop::Scaled(width, s), desktop::Scaled(height, s));
  if (flags & kControlDisabled) widget->setEnabled(false);
  l.controls[index] = widget;
  l.kinds[index] = kind;
  l.checked[index].store(0);
  l.creationOrder.push_back(control);
  widget->show();
  PublishControls();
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
    if (enabled != 0 && !w->isEnabled()) ++l.timesEnabled[static_cast<size_t>(control)];
    w->setEnabled(enabled != 0);
    PublishControls();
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
