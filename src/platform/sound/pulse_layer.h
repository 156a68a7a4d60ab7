// Inside the libpulse sound backend: the layer's state and the pieces that
// share it (pulse_context.cpp: the main loop and the connection, whose
// state and failure reasons are told through link.h; pulse_stream.cpp: one stream per playing slot;
// sound_pulse.cpp: the service's calls). Not a service of its own.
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
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sound.h"
#include "platform/sound/hold.h"
#include "platform/sound/link.h"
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
  std::string device;  // the output asked for, or "" for the default

  // Playing: from SoundPlay until played out, stopped or lost. `stream` is
  // null while the connection is being made (the play starts once it is).
  bool playing = false;
  // How the stream's output frames map onto the sound; a loop until
  // start.wrapCap is set (see Looping).
  HoldStart start;
  pa_stream* stream = nullptr;
  pa_time_event* answerWatch = nullptr;  // the bound on the server's first answer to it
  pa_operation* drain = nullptr;         // the end of a play once, being played out
  pa_time_event* retry = nullptr;        // waiting for more of an image being filled
  pa_operation* loopEnd = nullptr;       // a loop turned to once: the read position asked for
  pa_operation* moved = nullptr;         // a stream moved to another output: its rate, then
                                         // the read position, asked for
  std::string movedTo;                   // that output's name
  HoldCursor cursor;
  std::int64_t sentFrames = 0;  // output frames written to the stream: its write index
  int outRate = 0;              // Hz, the last stream's
};

// A loop that has not been turned to once.
inline bool Looping(const Slot& slot) { return slot.start.wrapCap == kHoldNoWrapCap; }

// The link state and the failure reasons (link.h): the connection is
// written under the loop's lock and read by anyone.
using sound::GetLink;
using sound::HoldReports;
using sound::Link;
using sound::Report;
using sound::ReportSuccess;
using sound::SetLink;
using sound::SetReportPrefix;
using sound::WaitLink;

struct Layer {
  pa_threaded_mainloop* loop = nullptr;   // non-null while open
  pa_context* context = nullptr;          // the current connection, if any
  bool connectPending = false;            // a connection is scheduled on the layer's thread
  pa_time_event* connectWatch = nullptr;  // the bound on the server's first answer to it
  bool wasReady = false;                  // the current connection got ready once
  std::array<Slot, kMaxSoundSlots> slots;
  // The outputs' names and rates by index, as last listed (LearnOutputs).
  std::map<std::uint32_t, std::pair<std::string, int>> outputs;
  std::string applicationName, iconName, applicationId;
};

// The layer; never destroyed (a detached thread may call in while the
// process exits). Fields other than `loop` only under the loop's lock.
Layer& L();

// A libpulse error code in words a user can act on, the library's own text
// in brackets: "the output it played on is gone (No such entity)".
std::string Words(int error);

// ---- pulse_context.cpp ----

// Schedules a new connection on the layer's thread unless one is live or
// scheduled. Under the lock.
void Connect(Layer& l);

// Drops the connection, without waiting. Under the lock.
void Disconnect(Layer& l);

// ---- pulse_stream.cpp ----

// Starts slot's stream on a ready connection, at slot.start, on `device`
// (null: the slot's own, else the default output or the one the server
// remembers for us). Under
// the lock. False (with the reason printed and the sound lost) if the
// stream cannot be made.
bool StartStream(Layer& l, Slot& slot, const char* device = nullptr);

// The sound's frames that may be played: all, or as far as an image being
// filled is final. Under the lock.
std::int64_t ReadyFrames(const Slot& slot);

// Sends what the server asks for, as far as the sound goes and is ready.
// Under the lock, with the stream ready.
void FillStream(Slot& slot);

// Lets go of slot's stream, if any, dropping what the server held, and of
// every request about it; the slot's playing state is left alone. Under
// the lock.
void DropStream(Slot& slot);

// Ends slot's stream, if any, dropping what the server held; the slot
// stops playing. Under the lock.
void EndStream(Slot& slot);

// Empties the slot: stream ended, image released. Under the lock.
void EmptySlot(Slot& slot);

// The slot's sound is gone with the server: emptied, and waiting threads
// woken. Under the lock.
void LoseSlot(Slot& slot);

// ---- pulse_reposition.cpp ----

// Turns a looped play to once (SoundSetLooping(slot, 0)): the pass being
// heard plays on to the end of the sound, and the stream ends there,
// whatever it already holds beyond. Under the lock.
void EndLoop(Slot& slot);

// Turns a play once back into a loop, if it has not yet passed the loop's
// end; past it, the play ends as once. Under the lock.
void ResumeLoop(Slot& slot);

// Lists the outputs and their rates, so that a moved stream can tell at
// once whether it must go on at another rate. Under the lock.
void LearnOutputs(Layer& l);

// The stream was moved to another output (by the user, or as its output
// went away): at another rate, the play goes on from where it is on a new
// stream at that rate. Under the lock, from the server's notice.
void OnMoved(pa_stream* stream, void* user);

// ---- pulse_context.cpp ----

// Gives up the connection unless `stream` (a stream of it) has been
// answered by the server within the layer's bound: a server that does not
// answer loses every sound. The watch holds a reference to the stream
// until it is due or disarmed. Under the lock.
pa_time_event* WatchForAnswer(Layer& l, pa_stream* stream);

// Lets go of a watch that is no longer needed (the server answered); safe
// with null. Under the lock.
void Disarm(pa_time_event** watch);

}  // namespace platform::pulse
