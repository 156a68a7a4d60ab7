// The session around the window: which display to use, the signals that ask
// the program to end, and the end when the toolkit cannot go on.
#include <QtGui/qguiapplication_platform.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/window/window_qt_desktop.h"

namespace platform::desktop {
namespace {

// --- Display ---

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool ProbeX11(const std::string& display, std::string* error) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!ok && error) *error = "cannot open display \"" + display + "\"";
  return ok;
}

// A Wayland display is a Unix socket: WAYLAND_DISPLAY itself when it is a
// path, else that name in XDG_RUNTIME_DIR.
bool ProbeWayland(const std::string& name, std::string* error) {
  std::string path = name;
  if (name.front() != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      if (error)
        *error = "cannot reach Wayland display \"" + name + "\": XDG_RUNTIME_DIR is not set";
      return false;
    }
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool ok = path.size() < sizeof address.sun_path;
  if (ok) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
  }
  if (!ok && error) *error = "cannot reach Wayland display \"" + path + "\"";
  return ok;
}

// --- Signals ---

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes the signal's number, the event loop reads
// it. Created once and never closed, so a late signal never writes into a
// descriptor that has been reused.
int signalPipe[2] = {-1, -1};
std::atomic<int> signalsCaught{0};

void OnEndSignal(int number) {
  if (signalsCaught.fetch_add(1) > 0) {
    // The second one: end now. The signal is blocked while its handler runs,
    // so the raised one is taken, with its default action, on return.
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int number : kEndSignals) sigaddset(&action.sa_mask, number);
  for (int number : kEndSignals) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // nohup and the like: stay ignored
    sigaction(number, &action, nullptr);
  }
}

std::unique_ptr<QSocketNotifier>& Notifier() {
  static std::unique_ptr<QSocketNotifier> notifier;
  return notifier;
}

// --- Lost toolkit ---

std::atomic<void (*)()> lostHook{nullptr};
std::atomic<bool> ending{false};

// Whether a warning comes because the display connection has broken; Qt
// exits right after it. On X11 the connection itself tells; on Wayland only
// the warning's text does ("The Wayland connection broke. ...").
bool DisplayBroken(const QString& warning) {
  if (qGuiApp == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland")))
    return warning.startsWith(QLatin1String("The Wayland connection"));
  if (platform != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr && x11->connection() != nullptr &&
         xcb_connection_has_error(x11->connection()) != 0;
}

[[noreturn]] void EndProcess(const QString& message) {
  if (!ending.exchange(true)) {
    if (void (*hook)() = lostHook.load()) hook();
    const QString line = message.section(QLatin1Char('\n'), 0, 0);
    std::fprintf(stderr, "pulsegen: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
  }
  _exit(1);  // no abort, no core dump, no static destructors under running threads
}

}  // namespace

bool ChoosePlatform(const std::vector<std::string>& options, std::string* platform,
                    std::string* error) {
  platform->clear();
  std::string forced = Env("QT_QPA_PLATFORM");
  std::string x11 = Env("DISPLAY");
  // Qt reads the last of each, and gives its options precedence.
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    const std::string& word = options[i];
    if (word == "-platform" || word == "--platform") forced = options[i + 1];
    if (word == "-display" || word == "--display") x11 = options[i + 1];
  }
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (!forced.empty() && forced.rfind("xcb", 0) != 0) return true;  // Qt's own affair
  if (!x11.empty()) {
    if (forced.empty()) *platform = "xcb";
    return ProbeX11(x11, error);
  }
  if (forced.empty() && !wayland.empty()) {
    *platform = "wayland";
    return ProbeWayland(wayland, error);
  }
  if (error) {
    *error = forced.empty() ? "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                            : "no display: DISPLAY is not set";
  }
  return false;
}

void StartSignalWatch(std::function<void()> onSignal) {
  InstallSignalHandlers();
  if (signalPipe[0] < 0) return;
  auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
    unsigned char bytes[16];
    bool any = false;
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    if (any) onSignal();
  });
  Notifier() = std::move(notifier);
}

void StopSignalWatch() { Notifier().reset(); }

void InstallFatalHandler() {
  static QtMessageHandler previous = nullptr;
  static bool installed = false;
  if (installed) return;
  installed = true;
  previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtFatalMsg) EndProcess(message);
        if (type == QtWarningMsg || type == QtCriticalMsg) {
          if (DisplayBroken(message)) EndProcess(message);
        }
        if (previous != nullptr) previous(type, context, message);
      });
}

void SetLostHook(void (*hook)()) { lostHook.store(hook); }

}  // namespace platform::desktop
