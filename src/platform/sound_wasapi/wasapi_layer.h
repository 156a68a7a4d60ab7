// Inside the WASAPI sound backend: the layer's state and the pieces that
// share it (sound_wasapi.cpp: the service's calls; render.cpp: the layer's
// thread, one stream per playing slot; watchdog.cpp: the bound on an audio
// service that does not answer; endpoint.cpp: finding and opening an
// output; the link's state and the one-line reasons are the shared
// platform/sound/link.h). Not a service of its own.
//
// Threads: the state below is guarded by Layer::mutex, which no code holds
// across a call into the audio service: the calls of the service only
// change the slots and wake the layer's thread, and that thread makes every
// WASAPI call, taking the lock only to read and advance a slot. A slot's
// image is read only under the lock, so once a call has emptied a slot
// under it, the image is no longer read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sound.h"
#include "platform/sound/hold.h"
#include "platform/sound/link.h"
#include "platform/sound/wav.h"
#include "platform/sound_wasapi/com.h"

namespace platform::wasapi {

struct Slot {
  // The sound, while loaded.
  std::optional<WavSamples> samples;
  const std::atomic<std::size_t>* filledBytes = nullptr;  // see SoundSource
  HoldPlan plan;                                          // outRate set once the stream is open
  SoundRelease release = nullptr;
  void* releaseContext = nullptr;
  std::string device;  // the output asked for (UTF-8), or "" for the default

  // Playing: from SoundPlay until played out, stopped or lost.
  bool playing = false;
  // Which play the slot holds: a new number for every play, stop, load,
  // free or loss, so that the layer's thread tells a stream it opened for
  // an earlier play from the current one (numbers are never reused).
  std::uint64_t play = 0;
  // How the stream's output frames map onto the sound; a loop until
  // start.wrapCap is set (see Looping).
  HoldStart start;
  HoldCursor cursor;
  std::int64_t sentFrames = 0;  // output frames handed to the stream
  bool streaming = false;       // the layer's thread has the stream of `play` open
  bool allSent = false;         // a play once whose last frame has been handed over
  int outRate = 0;              // Hz, the last stream's
  // While playing: when the play last showed that the audio service serves
  // it (SteadyNs: the play handed over, its stream opened or started, its
  // clock advanced, or the stream waiting for image bytes rather than for
  // the service). The watchdog gives the play up kAnswerBoundNs after it.
  std::int64_t aliveNs = 0;
};

// How long a play may go without a sign that the audio service serves it,
// in ns, before it is given up as lost ("the audio service does not
// answer"): the same bound as the sound server's on Linux.
inline constexpr std::int64_t kAnswerBoundNs = 2'000'000'000;

// The steady clock, in ns.
std::int64_t SteadyNs();

// A loop that has not been turned to once.
inline bool Looping(const Slot& slot) { return slot.start.wrapCap == kHoldNoWrapCap; }

// Wakes the layer's thread; shared by the thread and the layer, so that a
// thread left running after SoundLayerEnd keeps its own.
struct Waker {
  Handle event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Wakes the watchdog's thread: a new play to watch, or the layer's end.
  Handle watch{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Set by the thread once it has let go of every output and of COM.
  Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  void Wake() const { SetEvent(event.Get()); }
  void WakeWatch() const { SetEvent(watch.Get()); }
};

struct Layer {
  std::mutex mutex;
  bool open = false;
  // The current thread's number: a thread whose number is no longer this
  // one lets go of its streams and returns.
  std::uint64_t generation = 0;
  std::uint64_t lastPlay = 0;  // the last play number handed out
  std::shared_ptr<Waker> waker;
  std::array<Slot, kMaxSoundSlots> slots;
  // Who the streams belong to in the system's volume mixer.
  std::wstring displayName;
  std::wstring iconPath;
};

// The layer; never destroyed (a detached thread may use it while the
// process exits). Fields only under its mutex.
Layer& L();

// A new play number for `slot`: the layer's thread lets go of the stream
// it has for the old one. Under the lock.
void NewPlay(Layer& l, Slot& slot);

// Ends slot's play, if any; the slot keeps its sound. Under the lock.
void EndPlay(Layer& l, Slot& slot);

// Empties the slot: play ended, image released. Under the lock.
void EmptySlot(Layer& l, Slot& slot);

// The slot's sound is gone with the output: emptied, and every thread
// sleeping in ThreadSleepUntil woken. Under the lock.
void LoseSlot(Layer& l, Slot& slot);

// The sound's frames that may be played: all, or as far as an image being
// filled is final. Under the lock.
std::int64_t ReadyFrames(const Slot& slot);

// ---- render.cpp ----

// The body of the layer's thread number `generation`: finds the default
// output (the link's first state), then serves the slots until the layer's
// generation changes.
void RenderThread(std::uint64_t generation, std::shared_ptr<Waker> waker);

// ---- watchdog.cpp ----

// The body of the watchdog's thread for the layer's thread number
// `generation`: gives up every play that has gone kAnswerBoundNs without a
// sign of the audio service (Slot::aliveNs), as lost, while the layer's
// thread may be held inside the service. It never calls the service, so
// it is never held with it. Returns once the generation changes.
void WatchThread(std::uint64_t generation, std::shared_ptr<Waker> waker);

// The output as SoundLayerConnected reports it, and the failure reasons
// (link.h, shared with the other backends).
using sound::GetLink;
using sound::HoldReports;
using sound::Link;
using sound::Report;
using sound::ReportSuccess;
using sound::SetLink;
using sound::SetReportPrefix;
using sound::WaitLink;

}  // namespace platform::wasapi
