// Inside the libpulse sound backend: the layer's state and the pieces that
// share it (pulse_context.cpp: the main loop, the connection and failure
// reasons; pulse_stream.cpp: one stream per playing slot; sound_pulse.cpp:
// the service's calls). Not a service of its own.
//
// Threads: the state below is guarded by the threaded main loop's lock,
// which the layer's thread holds while it runs our callbacks and lets go of
// while it waits in poll(); no code of ours holds it across a wait for the
// server. `status` and the reasons have their own guards (see there).
#pragma once

#include <pulse/pulseaudio.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sound.h"
#include "platform/sound/hold.h"
#include "platform/sound/wav.h"

namespace platform::pulse {

struct Slot {
  // The sound, while loaded.
  std::optional<WavSamples> samples;
  const std::atomic<std::size_t>* filledBytes = nullptr;  // see SoundSource
  HoldPlan plan;                                          // outRate set once the stream is ready
  SoundRelease release = nullptr;
  void* releaseContext = nullptr;
  std::string mediaName;

  // Playing: from SoundPlay until played out, stopped or lost. `stream` is
  // null while the connection is being made (the play starts once it is).
  bool playing = false;
  bool looped = false;
  pa_stream* stream = nullptr;
  pa_operation* drain = nullptr;   // the end of a play once, being played out
  pa_time_event* retry = nullptr;  // waiting for more of an image being filled
  HoldCursor cursor;
  int outRate = 0;  // Hz, the last stream's
};

enum class Link { Closed, Connecting, Ready, Failed };

struct Layer {
  pa_threaded_mainloop* loop = nullptr;  // non-null while open
  pa_context* context = nullptr;         // the current connection, if any
  bool connectPending = false;           // a connection is scheduled on the layer's thread
  bool wasReady = false;                 // the current connection got ready once
  std::array<Slot, kMaxSoundSlots> slots;
  std::string applicationName, iconName, applicationId;
};

// The layer; never destroyed (a detached thread may call in while the
// process exits). Fields other than `loop` only under the loop's lock.
Layer& L();

// ---- pulse_context.cpp ----

// The connection as SoundLayerConnected reports it; written under the
// loop's lock, read by anyone.
void SetLink(Link link);
Link GetLink();
// Waits up to `waitMs` for the link to leave Connecting; gives it.
Link WaitLink(int waitMs);

// Prints "pulsegen: sound: <why>" unless it is the reason printed last with
// no success since. Any thread.
void Report(const std::string& why);
// Something succeeded: the next failure prints even if it repeats.
void ReportSuccess();
// While holding, Report keeps the last reason instead of printing it; on
// leaving, that reason is printed if `print`, else dropped. Any thread.
void HoldReports(bool hold, bool print);

// Schedules a new connection on the layer's thread unless one is live or
// scheduled. Under the lock.
void Connect(Layer& l);

// Drops the connection, without waiting. Under the lock.
void Disconnect(Layer& l);

// ---- pulse_stream.cpp ----

// Starts slot's stream on a ready connection. Under the lock. False (with
// the reason printed and the sound lost) if the stream cannot be made.
bool StartStream(Layer& l, Slot& slot);

// Ends slot's stream, if any, dropping what the server held; the slot
// stops playing. Under the lock.
void EndStream(Slot& slot);

// Empties the slot: stream ended, image released. Under the lock.
void EmptySlot(Slot& slot);

// The slot's sound is gone with the server: emptied, and waiting threads
// woken. Under the lock.
void LoseSlot(Slot& slot);

}  // namespace platform::pulse
