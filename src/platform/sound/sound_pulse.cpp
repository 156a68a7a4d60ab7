// The sound service's calls on libpulse: a threaded main loop (the layer's
// thread), one connection, and one stream per playing slot. Every call
// takes the main loop's lock for a moment and hands work to the layer's
// thread; none waits for the server. `gate` keeps the main loop alive while
// a call uses it: calls share it, SoundLayerInit and SoundLayerEnd take it
// alone, and no one holds it across a wait.
#include <cassert>
#include <shared_mutex>

#include "platform/fault.h"
#include "platform/sound.h"
#include "platform/sound/pulse_layer.h"

namespace platform {
namespace pulse {

Layer& L() {
  static Layer* layer = new Layer;
  return *layer;
}

}  // namespace pulse

namespace {

using pulse::L;
using pulse::Layer;
using pulse::Slot;

std::shared_mutex gate;

// The main loop's lock, for the length of one call.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Runs `use(layer, slot)` under the lock for a slot holding a sound; 0 if
// the layer is closed or the slot empty.
template <typename Use>
int WithLoadedSlot(int slot, Use use) {
  if (slot < 0 || slot >= kMaxSoundSlots) return 0;
  std::shared_lock shared(gate);
  Layer& l = L();
  if (l.loop == nullptr) return 0;
  Locked locked(l.loop);
  Slot& target = l.slots[static_cast<std::size_t>(slot)];
  if (!target.samples) return 0;
  return use(l, target);
}

std::string Copy(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int SoundLayerInit(const SoundIdentity* identity) {
  std::unique_lock exclusive(gate);
  Layer& l = L();
  if (l.loop != nullptr) return 1;
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (loop == nullptr) return 0;
  pa_threaded_mainloop_set_name(loop, "pulsegen-sound");
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    pulse::Report("cannot start the sound thread");
    return 0;
  }
  // The start-up connection's failure is told once someone asks for it
  // (SoundLayerConnected) or the layer is used: a program that cannot open
  // its window at all then prints that reason alone.
  pulse::HoldReports(true, false);
  Locked locked(loop);
  l.loop = loop;
  if (identity != nullptr) {
    if (identity->applicationName != nullptr) pulse::SetReportPrefix(identity->applicationName);
    l.applicationName = Copy(identity->applicationName);
    l.iconName = Copy(identity->iconName);
    l.applicationId = Copy(identity->applicationId);
  }
  pulse::Connect(l);
  return 1;
}

void SoundLayerEnd() {
  std::unique_lock exclusive(gate);
  Layer& l = L();
  if (l.loop == nullptr) return;
  pa_threaded_mainloop* loop = l.loop;
  {
    Locked locked(loop);
    for (Slot& slot : l.slots) {
      pulse::EmptySlot(slot);
      slot.outRate = 0;
    }
    pulse::Disconnect(l);
    l.connectPending = false;
    l.loop = nullptr;
    pulse::SetLink(pulse::Link::Closed);
  }
  pulse::HoldReports(false, false);
  // The thread leaves its poll() at once: nothing here waits for the server.
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
}

int SoundLoadOwned(int slot, const SoundSource& source) {
  if (slot < 0 || slot >= kMaxSoundSlots) return 0;
  pulse::HoldReports(false, true);
  if (FaultInjected(FaultKind::SoundLoad)) {
    pulse::Report("cannot load the sound (injected fault)");
    return 0;
  }
  // Parsed before the lock: a 16-bit image's decoding holds up no one.
  const char* why = "";
  std::optional<WavSamples> samples =
      ReadWavSamples(source.image, source.bytes, kMinSoundRate, kMaxSoundRate, &why);
  if (!samples) {
    pulse::Report(std::string("cannot load the sound: ") + why);
    return 0;
  }
  std::shared_lock shared(gate);
  Layer& l = L();
  if (l.loop == nullptr) return 0;
  Locked locked(l.loop);
  Slot& target = l.slots[static_cast<std::size_t>(slot)];
  pulse::EmptySlot(target);
  target.plan.channels = samples->channels;
  target.plan.eightBit = samples->eightBit;
  target.plan.frames = samples->frames;
  target.plan.loopFrames = LoopLength(samples->frames, source.loopFrames);
  target.samples = std::move(samples);
  // A decoded copy is whole; only the image's own samples may still be filling.
  target.filledBytes = target.samples->eightBit ? source.filledBytes : nullptr;
  target.release = source.release;
  target.releaseContext = source.releaseContext;
  target.mediaName =
      source.mediaName != nullptr ? source.mediaName : "sound " + std::to_string(slot);
  target.device = Copy(source.device);
  pulse::Connect(l);  // a server that came back since the last failure
  return 1;
}

int SoundLoad(int slot, const void* image, std::size_t bytes, long long loopFrames) {
  SoundSource source;
  source.image = image;
  source.bytes = bytes;
  source.loopFrames = loopFrames;
  return SoundLoadOwned(slot, source);
}

int SoundPlay(int slot, int looped) {
  if (FaultInjected(FaultKind::SoundPlay)) {
    pulse::Report("cannot play the sound (injected fault)");
    return 0;
  }
  return WithLoadedSlot(slot, [looped](Layer& l, Slot& target) {
    pulse::EndStream(target);
    target.playing = true;
    target.start = HoldStart{0, looped != 0 ? kHoldNoWrapCap : 0};
    if (l.context != nullptr && pa_context_get_state(l.context) == PA_CONTEXT_READY) {
      pulse::StartStream(l, target);
    } else {
      pulse::Connect(l);  // the play starts once the connection is ready
    }
    return 1;
  });
}

int SoundSetLooping(int slot, int looped) {
  return WithLoadedSlot(slot, [looped](Layer&, Slot& target) {
    if (looped != 0) {
      pulse::ResumeLoop(target);
    } else {
      pulse::EndLoop(target);
    }
    return 1;
  });
}

int SoundStop(int slot) {
  return WithLoadedSlot(slot, [](Layer&, Slot& target) {
    pulse::EndStream(target);
    return 1;
  });
}

int SoundFree(int slot) {
  return WithLoadedSlot(slot, [](Layer&, Slot& target) {
    pulse::EmptySlot(target);
    return 1;
  });
}

int SoundLoaded(int slot) {
  return WithLoadedSlot(slot, [](Layer&, Slot&) { return 1; });
}

int SoundPlaying(int slot) {
  return WithLoadedSlot(slot, [](Layer&, Slot& target) { return target.playing ? 1 : 0; });
}

int SoundOutputRate(int slot) {
  if (slot < 0 || slot >= kMaxSoundSlots) return 0;
  std::shared_lock shared(gate);
  Layer& l = L();
  if (l.loop == nullptr) return 0;
  Locked locked(l.loop);
  return l.slots[static_cast<std::size_t>(slot)].outRate;
}

}  // namespace platform
