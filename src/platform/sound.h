// Sound service: numbered sound slots, each holding at most one sound loaded
// from a complete WAV image in memory, played through the desktop's sound
// server (PulseAudio, or PipeWire's pulse server) with PulseAudio's client
// library.
//
// Threads: every call is safe from any thread, and none of them waits for
// the sound server: the layer's own thread talks to the server, and a call
// only hands it work under a lock that is never held across a wait for the
// server. So a stopped or slow server holds up no caller. A sequence of
// calls (a load, then a play) is not one step: a caller that needs it to be
// orders it itself. Sounds play whatever window has the focus.
//
// Numbers: a slot number outside 0..kMaxSoundSlots-1, or an empty slot,
// makes an operation do nothing and give 0. Before SoundLayerInit and after
// SoundLayerEnd, every operation does nothing and gives 0.
//
// Asynchronous failures: a play reaches the server after its call has
// returned. When the server refuses it, or the connection is lost (the
// server stopped, restarted, or was never there), or the server does not
// answer a new connection or stream within 2 s (a stopped or hung server;
// the connection is then given up, so that nothing the server makes of our
// requests once it wakes outlives the play), the slot's sound is gone:
// the slot is emptied (its image released, see SoundLoadOwned), it stops
// playing, one line saying why goes to standard error, and every thread
// sleeping in ThreadSleepUntil is woken (ThreadWakeAll) so that a waiter can
// see it at once. The next load connects again, so a server that appears or
// comes back later plays the next sound.
//
// Reasons: each failure (a load, a play, the connection) prints one line,
// "<application>: sound: <why>" (the identity's application name, else
// "pulsegen"), once: the same reason again is not repeated until something
// has succeeded in between. Nothing else is printed.
//
// Idle: while no slot plays, the layer has no stream on the server (a sound
// that ends or stops ends its stream), so its thread sleeps and the server
// may suspend its sink. A playing stream asks for 5 s queued on the server,
// topped up every 4 s; the server raises that to its output's latency plus
// two top-ups: measured (pa_stream_get_buffer_attr, a mono stream), 8.0 s
// on PulseAudio 16.1 (`pactl list sink-inputs` shows it as "Buffer
// Latency") and 11.0 s on PipeWire 0.3.65's pulse server (1,058,400 bytes
// at 48 kHz; its `pactl` shows 0). A play once that has
// been played out ends its stream and wakes every thread sleeping in
// ThreadSleepUntil, so that a waiter sees SoundPlaying go to 0 at once.
//
// Moves: the user may move a playing stream to another output (pavucontrol,
// the desktop's sound settings), and the server remembers that output for
// the application's next streams. Moved to an output at another rate, the
// stream is paused at once and the play goes on from where the server had
// read it, on a new stream at that output's rate (a gap of a few tens of
// milliseconds; until the pause, a few milliseconds may still be played
// through the server's resampler).
//
// Fidelity: a stream carries the sound's own samples at the sound's channel
// count, as signed 16-bit (an 8-bit sample x goes out as (x - 128) × 256,
// which every sink format takes back exactly; and the silence a server pads
// a stream with is then silence, where PipeWire pads an unsigned 8-bit
// stream with 0 bytes, full negative scale). It leaves the channel mapping
// to the server, which puts a mono sound on every channel of the sink at
// full level. The stream runs at the sink's rate: when that differs
// from the sound's, the layer converts by sample-and-hold (each output
// sample repeats the sound's sample at or before its time), so a
// rectangular train keeps its two levels, every edge lands within one sink
// sample of its true time, and a loop's seam stays seamless. The server's
// own band-limited resampler, which rings on such edges, is never used.
//
// Windows (sound_wasapi/): WASAPI in shared mode, the layer's own thread
// making every call into the audio service. A stream runs at the output's
// mix rate and channel count in signed 16-bit samples (32-bit float where
// the output refuses 16-bit), held to that rate as above, a mono sound on
// every channel; each play asks for the default output afresh; with none
// the play (or SoundLayerConnected) fails with "no sound output". A stream
// holds 500 ms, topped up every 125 ms: Stop drops it at once, but a loop
// turned to once plays what the stream holds first (up to 500 ms more than
// on a sound server). `device` is an output's friendly name (matched without
// regard to case, as Windows compares names) or its endpoint id.
// The session is named by the identity's application name, with the
// program's icon; `mediaName`, `iconName` and `applicationId` have no place
// there. SoundLayerEnd waits up to 500 ms for the thread to let go of its
// outputs (a process ending while it is inside the audio service may crash
// under Wine). An audio service that does not answer (under Wine: a stopped
// or hung sound server, which holds the layer's thread inside the service)
// is bounded by a watchdog thread of the layer's, which never calls the
// service: a play that shows no sign of being served for 2 s (its stream
// neither made, started, nor its clock advancing) is lost as above, with
// "the audio service does not answer". When the layer's thread comes back,
// it drops that play's stream without handing it another sample; what the
// server already held when it stopped may still sound once it goes on (up
// to 150-200 ms measured under Wine with PULSE_LATENCY_MSEC=200). A play made
// while the thread is still held waits for it and is given up the same way
// after 2 s; no second thread goes into the service. Under Wine 8 a process
// keeps the format of the output it first played on: a default output
// changed to another rate later gets this process's streams resampled by
// the sound server; a new process plays at the new output's rate.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kMaxSoundSlots = 4;

// Lowest and highest sample rates a load accepts, in Hz (PulseAudio takes
// streams up to 384000 Hz).
inline constexpr int kMinSoundRate = 1;
inline constexpr int kMaxSoundRate = 384000;

// Who the streams belong to, as the desktop's mixer shows it, and what the
// server remembers a user's choice of output by (the application: streams
// carry no media role, by which the server would file the choice for every
// program's streams of that role). Copied by SoundLayerInit; null fields
// are left out.
struct SoundIdentity {
  const char* applicationName = nullptr;  // e.g. "pulsegen"
  const char* iconName = nullptr;         // an icon theme name
  const char* applicationId = nullptr;    // the desktop file's id, without ".desktop"
};

// Opens the layer: starts its thread and begins connecting to the default
// sound server, without waiting for it. Returns 1, or 0 if the layer's
// thread or the client objects could not be made (the layer then stays
// closed). Calling it again while open returns 1 and changes nothing; after
// SoundLayerEnd it opens the layer anew. `identity` may be null.
int SoundLayerInit(const SoundIdentity* identity = nullptr);

// How the connection begun by SoundLayerInit (or by the last load) stands,
// waiting at most `waitMs` ms (0..10000; other values are taken as 0) for it
// to settle: 1 connected, 0 failed or the layer closed, -1 still connecting
// when the time ran out (a server that accepted the connection but does not
// answer).
int SoundLayerConnected(int waitMs);

// Frees every sound (which silences it and releases its image), ends every
// stream and the connection, and ends the layer's thread. Never waits for
// the server. Safe to call twice, and without a successful SoundLayerInit;
// every later call gives 0.
void SoundLayerEnd();

// Who may free an image after a successful load: called once by the layer,
// from any thread (the caller of SoundFree, SoundLoad, SoundLayerEnd, or one
// of the layer's own threads when the sound is lost), when the layer no
// longer reads the image. Must not call into the sound layer.
using SoundRelease = void (*)(void* context);

// A sound to load. The samples play from the image itself: no copy of them
// is made (16-, 24- and 32-bit data are the exception: they are decoded to
// 16-bit, into the layer's own memory).
struct SoundSource {
  const void* image = nullptr;  // a complete WAV image
  std::size_t bytes = 0;        // its length
  // Frames a looped play repeats, see SoundLoad.
  long long loopFrames = 0;
  // After a successful load the layer owns the right to read the image until
  // it calls release(releaseContext); the caller must keep the image valid
  // and its samples unchanged until then. Null: the caller keeps the image
  // until SoundFree, a later successful SoundLoad into the slot, or
  // SoundLayerEnd has returned. On a failed load release is never called.
  SoundRelease release = nullptr;
  void* releaseContext = nullptr;
  // An image still being filled, in order from its start: the number of its
  // bytes (from the image's start) that are final; the layer never plays a
  // sample at or past it, and waits for more instead. It may only grow, and
  // must reach `bytes`. Null: the whole image is final. The header (up to
  // the first sample) must be final before the load.
  const std::atomic<std::size_t>* filledBytes = nullptr;
  // What the stream is called in the desktop's mixer (UTF-8, copied); null
  // for the slot's number.
  const char* mediaName = nullptr;
  // The output to play on, by the server's name for it (as `pactl list
  // short sinks` shows it; copied); null for the default output, or the one
  // the server remembers for the application. A name the server does not
  // know fails the play ("no output named ...").
  const char* device = nullptr;
};

// Parses the WAV image of `source` and puts it in slot `slot`.
// Accepted: integer PCM, 1 or 2 channels, a rate in kMinSoundRate..
// kMaxSoundRate. An image with no samples is a valid empty sound, which a
// play ends at once. A header that claims more frames than the image holds
// gives the frames the image holds.
// `loopFrames` in 1..frames-1 makes a looped play repeat frames
// [0, loopFrames) instead of the whole sound; other values (0, negative, or
// the sound's length or more) loop the whole sound. A play once always plays
// the whole sound.
// Success replaces, and so silences, what the slot held (releasing its
// image), starts connecting to the server if the layer has no connection,
// and returns 1. On failure (a null image, not a readable PCM WAV, a bad
// rate or channel count, no memory, the layer closed) the slot is left
// exactly as it was, still playing if it was, one line says why, and 0 is
// returned. The image is parsed before the layer's lock is taken.
int SoundLoadOwned(int slot, const SoundSource& source);

// SoundLoadOwned with a complete image the caller keeps (no release).
int SoundLoad(int slot, const void* image, std::size_t bytes, long long loopFrames);

// Plays slot `slot` from its start, looped when looped != 0, restarting it
// if it was playing. 1 when the play was handed to the server (or will be,
// once the connection being made is ready); 0 for an empty slot. A play the
// server then refuses is an asynchronous failure (see above).
int SoundPlay(int slot, int looped);

// Turns looping of slot `slot` on or off without interrupting it. A looped
// sound turned to once finishes the pass being heard and plays on to the
// end of the whole sound (past its loop frames), then stops by itself: it
// is never cut off in the middle, and silence follows within one sound's
// length of the call, plus the output's own latency and about 40 ms (the
// queue beyond is rewritten; when the server's read position cannot be
// learnt, the pass being sent, up to the queue's length ahead, plays out
// instead). If the pass being heard is about to end, the next one plays
// too. Turned to looped again before its loop's end, the play loops on;
// past it, it ends as once. 1 if the slot holds a sound.
int SoundSetLooping(int slot, int looped);

// Stops slot `slot`: its stream ends, which drops what the server still
// held of it, so the sink falls silent at once; the position returns to the
// start. 1 if the slot holds a sound.
int SoundStop(int slot);

// Stops slot `slot` and releases its sound. 1 if there was one.
int SoundFree(int slot);

// 1 if slot `slot` holds a sound.
int SoundLoaded(int slot);

// 1 while slot `slot` is playing: from SoundPlay until a play once has
// been played out by the server, or until the slot is stopped, freed,
// replaced or its sound lost.
int SoundPlaying(int slot);

// An output a play may name (SoundSource::device), as the system lists it.
// Linux: the sink's name and its description. Windows: the endpoint's
// friendly name and its id (a play takes either).
struct SoundOutputName {
  std::string name;         // UTF-8
  std::string description;  // UTF-8
};

// Asks the system for its outputs, waiting up to 2 s for the answer. True
// with *outputs filled (in the system's order; empty when it has none),
// else false with the reason in *error. Any thread; it needs no
// SoundLayerInit and leaves the layer as it is.
bool SoundListOutputs(std::vector<SoundOutputName>* outputs, std::string* error);

// The reason of the layer's newest failure, in the words of its line on
// standard error (UTF-8, without the "<application>: sound: " before it),
// also when that line was not printed again; "" before the first. For a
// window that must say why a play ended.
std::string SoundLastFailure();

// The sink's rate the last stream of slot `slot` ran at, in Hz, once the
// server has told it; kept after the sound ends or the slot empties, so the
// window can say how the last play went out. 0 before the first stream
// since SoundLayerInit, and for a bad slot number.
int SoundOutputRate(int slot);

}  // namespace platform
