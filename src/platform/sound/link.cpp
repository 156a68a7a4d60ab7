// The layer's link state and failure reasons (link.h).
#include "platform/sound/link.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/sound.h"

namespace platform::sound {
namespace {

struct LinkState {
  std::mutex mutex;
  std::condition_variable changed;
  Link link = Link::Closed;
  std::string lastReason;  // printed last, with no success since
  std::string newest;      // the newest reason, printed or not
  bool holding = false;    // start-up: reasons wait for HoldReports(false)
  std::string held;        // the reason waiting
  std::string prefix = "pulsegen";
};

LinkState& Links() {
  static LinkState* state = new LinkState;  // never destroyed, like the layer
  return *state;
}

}  // namespace

void SetLink(Link link) {
  LinkState& s = Links();
  {
    std::lock_guard lock(s.mutex);
    s.link = link;
  }
  s.changed.notify_all();
}

Link GetLink() {
  LinkState& s = Links();
  std::lock_guard lock(s.mutex);
  return s.link;
}

Link WaitLink(int waitMs) {
  LinkState& s = Links();
  std::unique_lock lock(s.mutex);
  s.changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [&] { return s.link != Link::Connecting; });
  return s.link;
}

void Report(const std::string& why) {
  LinkState& s = Links();
  std::lock_guard lock(s.mutex);
  s.newest = why;
  if (s.holding) {
    s.held = why;
    return;
  }
  if (why == s.lastReason) return;
  s.lastReason = why;
  std::fprintf(stderr, "%s: sound: %s\n", s.prefix.c_str(), why.c_str());
  std::fflush(stderr);
}

void SetReportPrefix(const std::string& prefix) {
  LinkState& s = Links();
  std::lock_guard lock(s.mutex);
  s.prefix = prefix;
}

void HoldReports(bool hold, bool print) {
  LinkState& s = Links();
  std::string held;
  {
    std::lock_guard lock(s.mutex);
    s.holding = hold;
    held.swap(s.held);
  }
  if (print && !held.empty()) Report(held);
}

void ReportSuccess() {
  LinkState& s = Links();
  std::lock_guard lock(s.mutex);
  s.lastReason.clear();
  s.held.clear();
}

}  // namespace platform::sound

namespace platform {

std::string SoundLastFailure() {
  sound::LinkState& s = sound::Links();
  std::lock_guard lock(s.mutex);
  return s.newest;
}

// The same for every backend: the link as the backend last set it.
int SoundLayerConnected(int waitMs) {
  if (waitMs < 0 || waitMs > 10'000) waitMs = 0;
  const sound::Link link = sound::WaitLink(waitMs);
  sound::HoldReports(false, true);
  switch (link) {
    case sound::Link::Ready:
      return 1;
    case sound::Link::Connecting:
      return -1;
    default:
      return 0;
  }
}

}  // namespace platform
