// OpenAL Soft backend of the sound layer. Each slot is one OpenAL source with
// at most one buffer attached to it; images are read by sound_wav_sndfile.cpp.
//
// Idle: while no slot plays, the device is paused (ALC_SOFT_pause_device), so
// a sound server corks our stream and its sink can suspend, and the mixer
// thread sleeps. A watcher thread sleeps until a sound playing once is due to
// end or a call changes what plays, and pauses the device kIdleHoldOff after
// the last sound stopped; a play resumes it first.
//
// Lost device: a sound server that stops or restarts leaves OpenAL Soft's
// device disconnected for good (ALC_EXT_disconnect); the next load closes it
// and opens the default device again. So does a load after a start-up that
// found no device at all.

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/openal_library.h"
#include "platform/sound.h"
#include "platform/sound_wav.h"

namespace platform {
namespace {

// OpenAL's entry points while the library is loaded (under the layer's lock).
const OpenAl* al = nullptr;

// ---- OpenAL output ------------------------------------------------------

struct Slot {
  ALuint source = 0;
  ALuint buffer = 0;  // 0: the slot is empty
};

using Clock = std::chrono::steady_clock;

// How long the device stays running after the last sound stopped: long
// enough for the device's last samples to reach the speaker and for a Start
// right after a Stop to find it running; short enough that the sound server
// suspends its sink soon after.
constexpr auto kIdleHoldOff = std::chrono::milliseconds(250);

struct SoundState {
  std::mutex mutex;   // orders every call of every thread, and every OpenAL call
  bool open = false;  // between SoundLayerInit and SoundLayerEnd
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;  // non-null while a device is in use
  std::array<Slot, kMaxSoundSlots> slots{};
  bool loopPoints = false;                    // AL_SOFT_loop_points
  LPALGETSOURCEDVSOFT getSourcedv = nullptr;  // AL_SOFT_source_latency
  LPALCDEVICEPAUSESOFT pause = nullptr;       // ALC_SOFT_pause_device
  LPALCDEVICERESUMESOFT resume = nullptr;
  bool paused = false;
  std::optional<Clock::time_point> idleSince;  // when the last sound was seen to stop

  // The idle watcher; `changes` counts the calls that may change what plays.
  // Each watcher runs until `watcherGeneration` is no longer the one it was
  // started with, so an end and a new start in quick succession never leave
  // the old one running.
  std::thread watcher;
  std::condition_variable changed;
  std::uint64_t changes = 0;
  std::uint64_t watcherGeneration = 0;
};

// Never destroyed: a detached worker may still call in while the process exits.
SoundState& S() {
  static SoundState* state = new SoundState;
  return *state;
}

// Context attributes. The output limiter is turned off: its look-ahead holds
// every sample back (by 1 ms: the device latency OpenAL Soft reports drops
// from 47.4 to 46.4 ms without it), and it lowers the gain of sounds that
// reach full scale. HRTF filtering is turned off because it changes the
// samples. The device keeps its own rate: forcing ALC_FREQUENCY only makes
// the device (or the sound server) resample. The update size cannot be set
// here (OpenAL Soft ignores ALC_REFRESH); see openal_config.cpp.
std::array<ALCint, 5> ContextAttributes(ALCdevice* device) {
  std::array<ALCint, 5> attributes{};
  std::size_t n = 0;
  if (al->alcIsExtensionPresent(device, "ALC_SOFT_output_limiter") == ALC_TRUE) {
    attributes[n++] = ALC_OUTPUT_LIMITER_SOFT;
    attributes[n++] = ALC_FALSE;
  }
  if (al->alcIsExtensionPresent(device, "ALC_SOFT_HRTF") == ALC_TRUE) {
    attributes[n++] = ALC_HRTF_SOFT;
    attributes[n++] = ALC_FALSE;
  }
  return attributes;  // zero-terminated
}

// Index of the point ("Nearest") resampler, which copies samples unchanged
// when the sound's rate is the device's; -1 without AL_SOFT_source_resampler.
ALint NearestResampler() {
  if (al->alIsExtensionPresent("AL_SOFT_source_resampler") != AL_TRUE) return -1;
  const auto nameOf =
      reinterpret_cast<LPALGETSTRINGISOFT>(al->alGetProcAddress("alGetStringiSOFT"));
  if (nameOf != nullptr) {
    const ALint count = al->alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < count; ++i) {
      const ALchar* name = nameOf(AL_RESAMPLER_NAME_SOFT, i);
      if (name != nullptr && std::strcmp(name, "Nearest") == 0) return i;
    }
  }
  return 0;  // OpenAL Soft lists its resamplers from the simplest, point first
}

// A source that hands a mono sound to the device unchanged: at the
// listener, full gain, no distance attenuation, no interpolation.
void ConfigureSource(ALuint source, ALint resampler) {
  al->alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  al->alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  al->alSourcef(source, AL_GAIN, 1.0f);
  al->alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  if (resampler >= 0) al->alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resampler);
}

// Frees every sound and source, then the context and the device. Caller
// holds the lock.
void CloseOutput(SoundState& s) {
  if (al == nullptr) return;  // the library is not loaded: nothing is open
  if (s.context != nullptr) {
    for (Slot& slot : s.slots) {
      if (slot.source != 0) {
        al->alSourceStop(slot.source);
        al->alSourcei(slot.source, AL_BUFFER, 0);
        al->alDeleteSources(1, &slot.source);
      }
      if (slot.buffer != 0) al->alDeleteBuffers(1, &slot.buffer);
      slot = Slot{};
    }
    al->alcMakeContextCurrent(nullptr);
    al->alcDestroyContext(s.context);
    s.context = nullptr;
  }
  if (s.device != nullptr) {
    al->alcCloseDevice(s.device);
    s.device = nullptr;
  }
  s.loopPoints = false;
  s.getSourcedv = nullptr;
  s.pause = nullptr;
  s.resume = nullptr;
  s.paused = false;
  s.idleSince.reset();
}

// Creates the context and one configured source per slot. Caller holds the
// lock and has opened s.device.
bool OpenContext(SoundState& s) {
  const std::array<ALCint, 5> attributes = ContextAttributes(s.device);
  s.context = al->alcCreateContext(s.device, attributes.data());
  // The context is current for the whole process; the lock orders its users.
  if (s.context == nullptr || al->alcMakeContextCurrent(s.context) == ALC_FALSE) return false;
  al->alGetError();
  std::array<ALuint, kMaxSoundSlots> sources{};
  al->alGenSources(kMaxSoundSlots, sources.data());
  if (al->alGetError() != AL_NO_ERROR) return false;
  const ALint resampler = NearestResampler();
  for (int i = 0; i < kMaxSoundSlots; ++i) {
    s.slots[i].source = sources[i];
    ConfigureSource(sources[i], resampler);
  }
  // A setting the implementation refuses leaves that source at its default;
  // it still plays, so that is no reason to go without sound.
  al->alGetError();
  s.loopPoints = al->alIsExtensionPresent("AL_SOFT_loop_points") == AL_TRUE;
  if (al->alIsExtensionPresent("AL_SOFT_source_latency") == AL_TRUE) {
    s.getSourcedv =
        reinterpret_cast<LPALGETSOURCEDVSOFT>(al->alGetProcAddress("alGetSourcedvSOFT"));
  }
  // OpenAL Soft 1.19's wave writer cannot run again once paused (its stop
  // frees its mixing buffer and leaves the file at its header), so the
  // capture device is left running.
  const ALCchar* name = al->alcGetString(s.device, ALC_ALL_DEVICES_SPECIFIER);
  const bool waveWriter = name != nullptr && std::strcmp(name, "Wave File Writer") == 0;
  if (!waveWriter && al->alcIsExtensionPresent(s.device, "ALC_SOFT_pause_device") == ALC_TRUE) {
    s.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
        al->alcGetProcAddress(s.device, "alcDevicePauseSOFT"));
    s.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(
        al->alcGetProcAddress(s.device, "alcDeviceResumeSOFT"));
  }
  return true;
}

// Opens the default device and its context. Caller holds the lock and has
// closed any earlier output.
bool OpenOutput(SoundState& s) {
  al = OpenAlLoad();
  if (al == nullptr) return false;
  // The configuration is in place since before main; naming it here keeps
  // its file in the link.
  (void)OpenAlAskShortUpdates();
  s.device = al->alcOpenDevice(nullptr);
  if (s.device == nullptr || !OpenContext(s)) {
    CloseOutput(s);
    // Nothing of the library is in use: unload it, so that the next try
    // loads it afresh and OpenAL Soft looks for a sound server again.
    OpenAlUnload();
    al = nullptr;
    return false;
  }
  return true;
}

// True when there is no device, or the one we have was disconnected (its
// sound server went away). Caller holds the lock.
bool OutputLost(SoundState& s) {
  if (s.device == nullptr || s.context == nullptr) return true;
  if (al->alcIsExtensionPresent(s.device, "ALC_EXT_disconnect") != ALC_TRUE) return false;
  ALCint connected = 1;
  al->alcGetIntegerv(s.device, ALC_CONNECTED, 1, &connected);
  return connected == 0;
}

// Tells the idle watcher that what plays may have changed. Caller holds the lock.
void Changed(SoundState& s) {
  ++s.changes;
  s.changed.notify_all();
}

// Seconds until a source playing once reaches the end of its buffer.
double SecondsLeft(const Slot& slot) {
  ALint size = 0, bits = 8, channels = 1, rate = 0, offset = 0;
  al->alGetBufferi(slot.buffer, AL_SIZE, &size);
  al->alGetBufferi(slot.buffer, AL_BITS, &bits);
  al->alGetBufferi(slot.buffer, AL_CHANNELS, &channels);
  al->alGetBufferi(slot.buffer, AL_FREQUENCY, &rate);
  al->alGetSourcei(slot.source, AL_SAMPLE_OFFSET, &offset);
  const int frameBytes = std::max(1, bits / 8 * channels);
  if (rate <= 0) return 0.0;
  return std::max(0.0, static_cast<double>(size / frameBytes - offset) / rate);
}

// Pauses the device once nothing has played for kIdleHoldOff, and says when
// to look again: when the longest sound playing once is due to end, when the
// hold-off runs out, or never (a loop plays, or the device is paused: a call
// will wake the watcher). Caller holds the lock.
Clock::time_point CheckIdle(SoundState& s, Clock::time_point now) {
  if (s.context == nullptr || s.pause == nullptr || s.paused) return Clock::time_point::max();
  bool playing = false, looping = false;
  double secondsLeft = 0.0;
  for (const Slot& slot : s.slots) {
    if (slot.buffer == 0) continue;
    ALint state = AL_STOPPED, loops = AL_FALSE;
    al->alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    playing = true;
    al->alGetSourcei(slot.source, AL_LOOPING, &loops);
    if (loops == AL_TRUE) looping = true;
    secondsLeft = std::max(secondsLeft, SecondsLeft(slot));
  }
  al->alGetError();
  if (playing) {
    s.idleSince.reset();
    if (looping) return Clock::time_point::max();
    return now + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(secondsLeft) + std::chrono::milliseconds(5));
  }
  if (!s.idleSince) s.idleSince = now;
  if (now - *s.idleSince < kIdleHoldOff) return *s.idleSince + kIdleHoldOff;
  s.pause(s.device);
  s.paused = true;
  return Clock::time_point::max();
}

void WatchIdle(std::uint64_t generation) {
  SoundState& s = S();
  std::unique_lock lock(s.mutex);
  while (s.watcherGeneration == generation) {
    const Clock::time_point next = CheckIdle(s, Clock::now());
    const std::uint64_t seen = s.changes;
    const auto woken = [&] { return s.watcherGeneration != generation || s.changes != seen; };
    if (next == Clock::time_point::max()) {
      s.changed.wait(lock, woken);
    } else {
      s.changed.wait_until(lock, next, woken);
    }
  }
}

// The device running again before a play. Caller holds the lock.
void Resume(SoundState& s) {
  if (s.paused && s.resume != nullptr) s.resume(s.device);
  s.paused = false;
  s.idleSince.reset();
}

// A new buffer holding `sound`, looping over [0, loopFrames) when that is a
// proper part of it; 0 on failure, with nothing left behind. Loop points
// can only be set on a buffer no source uses, hence before it is attached.
ALuint NewBuffer(const WavSamples& sound, long long loopFrames, bool loopPoints) {
  al->alGetError();
  ALuint buffer = 0;
  al->alGenBuffers(1, &buffer);
  if (al->alGetError() != AL_NO_ERROR) return 0;
  al->alBufferData(buffer, sound.format, sound.data, sound.bytes, sound.rate);
  if (loopPoints && loopFrames > 0 && loopFrames < sound.frames) {
    const ALint points[2] = {0, static_cast<ALint>(loopFrames)};
    al->alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
  }
  if (al->alGetError() != AL_NO_ERROR) {
    al->alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

// Slot `slot` while the layer is open, or nullptr. Clears any OpenAL error
// an earlier call left behind. Caller holds the lock.
Slot* OpenSlot(SoundState& s, int slot) {
  if (!s.open || s.context == nullptr || slot < 0 || slot >= kMaxSoundSlots) return nullptr;
  al->alGetError();
  return &s.slots[slot];
}

// Slot `slot` if the layer is open and the slot holds a sound, or nullptr.
Slot* LoadedSlot(SoundState& s, int slot) {
  Slot* found = OpenSlot(s, slot);
  return found != nullptr && found->buffer != 0 ? found : nullptr;
}

}  // namespace

int SoundLayerInit() {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  if (s.open && s.context != nullptr) return 1;
  s.open = true;
  if (!s.watcher.joinable()) s.watcher = std::thread(WatchIdle, s.watcherGeneration);
  const bool opened = OpenOutput(s);
  Changed(s);
  return opened ? 1 : 0;
}

void SoundLayerEnd() {
  SoundState& s = S();
  std::thread watcher;
  {
    std::lock_guard lock(s.mutex);
    s.open = false;
    ++s.watcherGeneration;  // the running watcher, if any, leaves its loop
    Changed(s);
    CloseOutput(s);
    OpenAlUnload();
    al = nullptr;
    watcher = std::move(s.watcher);
  }
  // The watcher waits for nothing but our lock, so this join is short.
  if (watcher.joinable()) watcher.join();
}

int SoundLoad(int slot, const void* image, std::size_t bytes, long long loopFrames) {
  if (slot < 0 || slot >= kMaxSoundSlots || FaultInjected(FaultKind::SoundLoad)) return 0;
  // Read before taking the lock: a long parse then holds up no other
  // thread's stop or free. 8-bit samples stay where they are in the image.
  const std::optional<WavSamples> sound =
      ReadWavSamples(image, bytes, kMinSoundRate, kMaxSoundRate);
  if (!sound) return 0;

  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.open) return 0;
  if (OutputLost(s)) {
    CloseOutput(s);  // what the slots held died with the device
    if (!OpenOutput(s)) return 0;
    Changed(s);
  }
  Slot* target = OpenSlot(s, slot);
  if (target == nullptr) return 0;
  const ALuint buffer = NewBuffer(*sound, loopFrames, s.loopPoints);
  if (buffer == 0) return 0;
  // Only now that the new sound is ready is the old one silenced. A buffer can
  // only be attached to a stopped source.
  al->alSourceStop(target->source);
  al->alSourcei(target->source, AL_BUFFER, static_cast<ALint>(buffer));
  if (al->alGetError() != AL_NO_ERROR) {
    // Not expected on a stopped source; the old sound stays attached.
    al->alDeleteBuffers(1, &buffer);
    return 0;
  }
  if (target->buffer != 0) al->alDeleteBuffers(1, &target->buffer);
  target->buffer = buffer;
  Changed(s);
  return 1;
}

int SoundPlay(int slot, int looped) {
  if (FaultInjected(FaultKind::SoundPlay)) return 0;
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  // A device that went away since the load plays nothing: say so.
  if (target == nullptr || OutputLost(s)) return 0;
  Resume(s);
  al->alSourcei(target->source, AL_LOOPING, looped != 0 ? AL_TRUE : AL_FALSE);
  al->alSourceRewind(target->source);
  al->alSourcePlay(target->source);
  Changed(s);
  return al->alGetError() == AL_NO_ERROR ? 1 : 0;
}

int SoundSetLooping(int slot, int looped) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  if (target == nullptr) return 0;
  // OpenAL Soft leaves a source that stops looping to play to the end of its
  // buffer, whatever its loop points.
  al->alSourcei(target->source, AL_LOOPING, looped != 0 ? AL_TRUE : AL_FALSE);
  Changed(s);
  return 1;
}

int SoundStop(int slot) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  if (target == nullptr) return 0;
  al->alSourceStop(target->source);
  Changed(s);
  return 1;
}

int SoundFree(int slot) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  if (target == nullptr) return 0;
  al->alSourceStop(target->source);
  al->alSourcei(target->source, AL_BUFFER, 0);
  al->alDeleteBuffers(1, &target->buffer);
  target->buffer = 0;
  Changed(s);
  return 1;
}

int SoundLoaded(int slot) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  return LoadedSlot(s, slot) != nullptr ? 1 : 0;
}

int SoundPlaying(int slot) {
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  if (target == nullptr) return 0;
  ALint state = AL_STOPPED;
  al->alGetSourcei(target->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING ? 1 : 0;
}

int SoundPosition(int slot, double* offsetSeconds, double* latencySeconds) {
  assert(offsetSeconds != nullptr && latencySeconds != nullptr);
  SoundState& s = S();
  std::lock_guard lock(s.mutex);
  Slot* target = LoadedSlot(s, slot);
  if (target == nullptr || s.getSourcedv == nullptr) return 0;
  ALdouble values[2] = {0.0, 0.0};
  s.getSourcedv(target->source, AL_SEC_OFFSET_LATENCY_SOFT, values);
  if (al->alGetError() != AL_NO_ERROR) return 0;
  *offsetSeconds = values[0];
  *latencySeconds = values[1];
  return 1;
}

}  // namespace platform
