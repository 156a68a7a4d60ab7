// The sound service's calls on WASAPI: each takes the layer's lock for a
// moment, changes a slot and wakes the layer's thread (render.cpp), which
// makes every call into the audio service; none waits for it.
// SoundLayerEnd lets go of the thread without waiting for it: the thread
// stops its streams and returns on its own. A watchdog thread
// (watchdog.cpp) gives up the plays the service does not serve.
#include <windows.h>

#include <cassert>
#include <system_error>
#include <thread>

#include "platform/base_win32/utf16.h"
#include "platform/fault.h"
#include "platform/sound.h"
#include "platform/sound_wasapi/wasapi_layer.h"
#include "platform/thread.h"

namespace platform {
namespace wasapi {

Layer& L() {
  static Layer* layer = new Layer;
  return *layer;
}

void NewPlay(Layer& l, Slot& slot) {
  slot.play = ++l.lastPlay;
  slot.streaming = false;
  slot.allSent = false;
  if (l.waker) l.waker->Wake();
}

void EndPlay(Layer& l, Slot& slot) {
  if (!slot.playing && !slot.streaming) return;
  slot.playing = false;
  NewPlay(l, slot);
}

void EmptySlot(Layer& l, Slot& slot) {
  EndPlay(l, slot);
  const SoundRelease release = slot.release;
  void* context = slot.releaseContext;
  Slot emptied;
  emptied.outRate = slot.outRate;
  emptied.play = slot.play;
  slot = std::move(emptied);
  if (release != nullptr) release(context);
}

void LoseSlot(Layer& l, Slot& slot) {
  EmptySlot(l, slot);
  ThreadWakeAll();
}

std::int64_t ReadyFrames(const Slot& slot) { return FramesReady(*slot.samples, slot.filledBytes); }

}  // namespace wasapi

namespace {

// How long SoundLayerEnd waits for the layer's thread to stop its streams,
// in ms: a few ms when the audio service answers.
constexpr DWORD kEndWaitMs = 500;

using wasapi::L;
using wasapi::Layer;
using wasapi::Slot;

// Runs `use(layer, slot)` under the lock for a slot holding a sound; 0 if
// the layer is closed or the slot empty.
template <typename Use>
int WithLoadedSlot(int slot, Use use) {
  if (slot < 0 || slot >= kMaxSoundSlots) return 0;
  Layer& l = L();
  std::lock_guard lock(l.mutex);
  if (!l.open) return 0;
  Slot& target = l.slots[static_cast<std::size_t>(slot)];
  if (!target.samples) return 0;
  return use(l, target);
}

// The icon the volume mixer shows: the program's own, its first icon.
std::wstring ProgramIcon() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(path, length) + L",0";
}

// A loop turned to once: the pass being handed to the stream plays on to
// the end of the sound. What the stream already holds (up to its buffer)
// plays first: it cannot be rewritten.
void EndLoop(Slot& slot) {
  if (!wasapi::Looping(slot)) return;
  if (!slot.streaming || slot.plan.loopFrames <= 0) {
    slot.start.wrapCap = 0;  // nothing sent yet: the play goes once from where it starts
    return;
  }
  slot.start.wrapCap = HoldWraps(slot.plan, slot.start, slot.sentFrames);
}

// A play once turned back into a loop, if it has not yet passed the loop's
// end; past it, the play ends as once.
void ResumeLoop(Slot& slot) {
  if (wasapi::Looping(slot) || !slot.playing || slot.allSent) return;
  if (slot.streaming && slot.cursor.in >= slot.plan.loopFrames) return;
  slot.start.wrapCap = kHoldNoWrapCap;
}

}  // namespace

int SoundLayerInit(const SoundIdentity* identity) {
  Layer& l = L();
  std::lock_guard lock(l.mutex);
  if (l.open) return 1;
  auto waker = std::make_shared<wasapi::Waker>();
  if (!waker->event || !waker->watch) return 0;
  const std::uint64_t generation = l.generation + 1;
  // Until the thread has looked for an output; its failure is told once
  // someone asks (SoundLayerConnected) or the layer is used, so that a
  // program that cannot open its window at all prints that reason alone.
  wasapi::HoldReports(true, false);
  wasapi::SetLink(wasapi::Link::Connecting);
  // Taken even if a thread fails to start, so that a thread that did start
  // never serves a later generation.
  l.generation = generation;
  try {
    // The watchdog first: should the layer's thread fail to start, the
    // watchdog finds the layer closed once this lock is let go, and returns.
    std::thread(wasapi::WatchThread, generation, waker).detach();
    std::thread(wasapi::RenderThread, generation, waker).detach();
  } catch (const std::system_error&) {
    wasapi::HoldReports(false, false);
    wasapi::SetLink(wasapi::Link::Closed);
    wasapi::Report("cannot start the sound thread");
    return 0;
  }
  l.waker = std::move(waker);
  l.open = true;
  l.displayName.clear();
  if (identity != nullptr && identity->applicationName != nullptr) {
    wasapi::SetReportPrefix(identity->applicationName);
    l.displayName = Utf16FromUtf8(identity->applicationName);
  }
  l.iconPath = ProgramIcon();
  return 1;
}

void SoundLayerEnd() {
  Layer& l = L();
  std::shared_ptr<wasapi::Waker> waker;
  {
    std::lock_guard lock(l.mutex);
    if (!l.open) return;
    for (Slot& slot : l.slots) {
      wasapi::EmptySlot(l, slot);
      slot.outRate = 0;
    }
    l.open = false;
    ++l.generation;  // the threads see it; the layer's stops its streams and returns
    l.waker->Wake();
    l.waker->WakeWatch();
    waker = std::move(l.waker);
    wasapi::SetLink(wasapi::Link::Closed);
  }
  wasapi::HoldReports(false, false);
  // A process that ends while the thread is still inside the audio service
  // (Wine's winepulse) may crash there, so the thread gets a moment to let
  // go of its outputs; an audio service that does not answer holds this up
  // no longer than the bound.
  WaitForSingleObject(waker->done.Get(), kEndWaitMs);
}

int SoundLoadOwned(int slot, const SoundSource& source) {
  if (slot < 0 || slot >= kMaxSoundSlots) return 0;
  wasapi::HoldReports(false, true);
  if (FaultInjected(FaultKind::SoundLoad)) {
    wasapi::Report("cannot load the sound (injected fault)");
    return 0;
  }
  // Parsed before the lock: a 16-bit image's decoding holds up no one.
  const char* why = "";
  std::optional<WavSamples> samples =
      ReadWavSamples(source.image, source.bytes, kMinSoundRate, kMaxSoundRate, &why);
  if (!samples) {
    wasapi::Report(std::string("cannot load the sound: ") + why);
    return 0;
  }
  Layer& l = L();
  std::lock_guard lock(l.mutex);
  if (!l.open) return 0;
  Slot& target = l.slots[static_cast<std::size_t>(slot)];
  wasapi::EmptySlot(l, target);
  target.plan.channels = samples->channels;
  target.plan.eightBit = samples->eightBit;
  target.plan.frames = samples->frames;
  target.plan.loopFrames = LoopLength(samples->frames, source.loopFrames);
  target.samples = std::move(samples);
  // A decoded copy is whole; only the image's own samples may still be filling.
  target.filledBytes = target.samples->eightBit ? source.filledBytes : nullptr;
  target.release = source.release;
  target.releaseContext = source.releaseContext;
  target.device = source.device != nullptr ? source.device : "";
  // The volume mixer shows the session by the program's name; a stream's
  // own name (mediaName) has no place there.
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
    wasapi::Report("cannot play the sound (injected fault)");
    return 0;
  }
  return WithLoadedSlot(slot, [looped](Layer& l, Slot& target) {
    target.start = HoldStart{0, looped != 0 ? kHoldNoWrapCap : 0};
    target.playing = target.plan.frames > 0;  // an empty sound ends at once
    wasapi::NewPlay(l, target);
    target.aliveNs = wasapi::SteadyNs();  // the bound on the service starts now
    l.waker->WakeWatch();
    if (!target.playing) ThreadWakeAll();
    return 1;
  });
}

int SoundSetLooping(int slot, int looped) {
  return WithLoadedSlot(slot, [looped](Layer&, Slot& target) {
    if (looped != 0) {
      ResumeLoop(target);
    } else {
      EndLoop(target);
    }
    return 1;
  });
}

int SoundStop(int slot) {
  return WithLoadedSlot(slot, [](Layer& l, Slot& target) {
    wasapi::EndPlay(l, target);
    return 1;
  });
}

int SoundFree(int slot) {
  return WithLoadedSlot(slot, [](Layer& l, Slot& target) {
    wasapi::EmptySlot(l, target);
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
  Layer& l = L();
  std::lock_guard lock(l.mutex);
  if (!l.open) return 0;
  return l.slots[static_cast<std::size_t>(slot)].outRate;
}

}  // namespace platform
