// The bound on an audio service that does not answer. Under Wine, a sound
// server that is stopped (SIGSTOP) or hung holds every call into winepulse
// that needs it, so the layer's thread may be held inside the service for
// as long as the server is; this thread, which never calls the service,
// gives up the plays it holds instead. The layer's thread, once it comes
// back, finds their play numbers gone and drops their streams without
// playing them (render.cpp). A play made meanwhile waits for the layer's
// thread like any other and is given up the same way if the thread has not
// served it within the bound: no second thread goes into the service.
#include <algorithm>
#include <chrono>

#include "platform/sound_wasapi/wasapi_layer.h"

namespace platform::wasapi {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Gives up the plays past the bound; how long until the next one is due,
// in ms (INFINITE for none). Under the lock.
DWORD GiveUpSilentPlays(Layer& l) {
  const std::int64_t now = SteadyNs();
  std::int64_t nextNs = -1;
  for (Slot& slot : l.slots) {
    if (!slot.playing) continue;
    const std::int64_t due = slot.aliveNs + kAnswerBoundNs;
    if (now >= due) {
      Report("the audio service does not answer");
      SetLink(Link::Failed);
      LoseSlot(l, slot);
    } else if (nextNs < 0 || due - now < nextNs) {
      nextNs = due - now;
    }
  }
  if (nextNs < 0) return INFINITE;
  return static_cast<DWORD>(std::min<std::int64_t>(nextNs / 1'000'000 + 1, 60'000));
}

}  // namespace

void WatchThread(std::uint64_t generation, std::shared_ptr<Waker> waker) {
  Layer& l = L();
  for (;;) {
    DWORD sleepMs = INFINITE;
    {
      std::lock_guard lock(l.mutex);
      if (!l.open || l.generation != generation) return;
      sleepMs = GiveUpSilentPlays(l);
    }
    WaitForSingleObject(waker->watch.Get(), sleepMs);
  }
}

}  // namespace platform::wasapi
