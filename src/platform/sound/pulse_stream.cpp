// One stream per playing slot. The stream carries the sound's channels as
// signed 16-bit samples; PA_STREAM_FIX_RATE gives it the sink's rate, which
// the layer then reaches by sample-and-hold (hold.h), so the server never
// resamples. A play once ends with a drain: the stream goes once the server
// has played it out, and waiting threads are woken. Ending a stream drops
// what the server still holds, so Stop is silent at once; with no stream
// left, the layer's thread sleeps and the sink may suspend.
#include <algorithm>
#include <cstring>

#include "platform/sound/pulse_layer.h"
#include "platform/thread.h"

namespace platform::pulse {
namespace {

// What the server keeps queued ahead of the sink, and the least it asks for
// at a time: a long queue costs nothing (Stop drops it) and lets the layer's
// thread sleep four seconds between requests (each request costs it a few
// wake-ups), while a second stays queued against a busy machine.
constexpr pa_usec_t kBufferUs = 5'000'000;
constexpr pa_usec_t kRequestUs = 4'000'000;
// How much must be queued before playback starts (again, after an image
// being filled ran dry): little, so that the first sample goes out at once.
constexpr pa_usec_t kStartUs = 20'000;
// How soon to look again when an image being filled has nothing new yet.
constexpr pa_usec_t kRetryUs = 5'000;

}  // namespace

std::int64_t ReadyFrames(const Slot& slot) { return FramesReady(*slot.samples, slot.filledBytes); }

namespace {

void StopRetry(Slot& slot) {
  if (slot.retry == nullptr) return;
  pa_threaded_mainloop_get_api(L().loop)->time_free(slot.retry);
  slot.retry = nullptr;
}

void OnRetry(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const struct timeval* /*tv*/,
             void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  StopRetry(slot);
  if (slot.stream != nullptr) FillStream(slot);
}

void RetryLater(Slot& slot) {
  if (slot.retry != nullptr) return;
  slot.retry = pa_context_rttime_new(pa_stream_get_context(slot.stream),
                                     pa_rtclock_now() + kRetryUs, OnRetry, &slot);
}

void OnDrained(pa_stream* stream, int success, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream != slot.stream) return;  // a stream ended since
  pa_operation_unref(slot.drain);
  slot.drain = nullptr;
  (void)success;  // failed or not, nothing more will be played of it
  EndStream(slot);
  ThreadWakeAll();  // whoever waits for the sound to end sees it now
}

void OnWritable(pa_stream* stream, std::size_t /*bytes*/, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream == slot.stream) FillStream(slot);
}

// The reason a stream failed, as the user should read it.
std::string StreamFailure(const Slot& slot, pa_context* context) {
  const int error = pa_context_errno(context);
  if (error == PA_ERR_TIMEOUT) return "the sound server does not answer";
  if (error == PA_ERR_NOENTITY && !slot.device.empty()) {
    return "the sound server has no output named '" + slot.device + "'";
  }
  return std::string("the sound server refused to play: ") + Words(error);
}

void OnStreamState(pa_stream* stream, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream != slot.stream) return;
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      Disarm(&slot.answerWatch);
      slot.outRate = static_cast<int>(pa_stream_get_sample_spec(stream)->rate);
      slot.plan.outRate = slot.outRate;
      ReportSuccess();
      FillStream(slot);
      break;
    case PA_STREAM_FAILED:
      Report(StreamFailure(slot, pa_stream_get_context(stream)));
      LoseSlot(slot);
      break;
    default:
      break;
  }
}

pa_buffer_attr BufferFor(const pa_sample_spec& spec) {
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUs, &spec));
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUs, &spec));
  attr.prebuf =
      static_cast<std::uint32_t>(std::max(pa_usec_to_bytes(kStartUs, &spec), pa_frame_size(&spec)));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

// A stream the server has not answered for yet cannot be ended: libpulse
// refuses to disconnect it until it has its channel, and the server would
// then keep it, waiting for data, until the connection closes (a stream a
// Stop right after Start would leave behind). Such a stream keeps the
// layer's reference and is ended as soon as the server answers; it is let
// go once it has ended, or with the connection (which the layer gives up
// when the server does not answer within its bound). It never receives
// data, so it never sounds.
void OnRetiredState(pa_stream* stream, void* /*user*/) {
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      pa_stream_disconnect(stream);
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_unref(stream);
      break;
    default:
      break;
  }
}

void CancelRequest(pa_operation** operation) {
  if (*operation == nullptr) return;
  pa_operation_cancel(*operation);
  pa_operation_unref(*operation);
  *operation = nullptr;
}

}  // namespace

void FillStream(Slot& slot) {
  // A loop being turned to once waits for the server's read position: what
  // it would send now may be rewritten.
  if (slot.loopEnd != nullptr) return;
  pa_stream* stream = slot.stream;
  std::size_t wanted = pa_stream_writable_size(stream);
  const std::size_t frameBytes = HoldOutFrameBytes(slot.plan);
  const std::int64_t ready = ReadyFrames(slot);
  while (wanted >= frameBytes && slot.drain == nullptr) {
    void* buffer = nullptr;
    std::size_t bytes = wanted;
    if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || buffer == nullptr) return;
    const std::size_t frames =
        HoldFill(slot.plan, slot.samples->data, ready, Looping(slot), &slot.cursor,
                 static_cast<unsigned char*>(buffer), bytes / frameBytes);
    if (frames == 0) {
      pa_stream_cancel_write(stream);
      break;
    }
    if (pa_stream_write(stream, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      return;
    }
    slot.sentFrames += static_cast<std::int64_t>(frames);
    wanted -= frames * frameBytes;
  }
  if (slot.drain != nullptr) return;
  if (HoldAtEnd(slot.plan, Looping(slot), slot.cursor)) {
    // Played out by the server, the stream goes (and with it the sink's
    // reason to stay awake).
    slot.drain = pa_stream_drain(stream, OnDrained, &slot);
  } else if (wanted >= frameBytes) {
    RetryLater(slot);  // an image being filled: more comes soon
  }
}

bool StartStream(Layer& l, Slot& slot, const char* device) {
  const WavSamples& s = *slot.samples;
  pa_sample_spec spec{};
  // Signed 16-bit whatever the sound's width (see hold.h): PipeWire pads a
  // draining unsigned 8-bit stream with 0 bytes, a click at full scale.
  spec.format = PA_SAMPLE_S16NE;
  spec.rate = static_cast<std::uint32_t>(s.rate);
  spec.channels = static_cast<std::uint8_t>(s.channels);
  // No media role: the server remembers the output a user moves a stream
  // to by its role when it has one (PulseAudio's stream-restore and
  // WirePlumber alike), which would move every program's sounds of that
  // role with ours; without one, by the application, as the mixer shows it.
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_NAME, slot.mediaName.c_str());
  // No channel map: the server's default for the channel count (mono for
  // one), which it spreads over every channel of the sink at full level.
  slot.stream =
      pa_stream_new_with_proplist(l.context, slot.mediaName.c_str(), &spec, nullptr, props);
  pa_proplist_free(props);
  if (slot.stream == nullptr) {
    Report(std::string("cannot make a stream: ") + Words(pa_context_errno(l.context)));
    LoseSlot(slot);
    return false;
  }
  slot.cursor = HoldCursor{slot.start.startIn, 0};
  slot.sentFrames = 0;
  slot.plan.inRate = s.rate;
  slot.plan.outRate = s.rate;
  pa_stream_set_state_callback(slot.stream, OnStreamState, &slot);
  pa_stream_set_write_callback(slot.stream, OnWritable, &slot);
  pa_stream_set_moved_callback(slot.stream, OnMoved, &slot);
  const pa_buffer_attr attr = BufferFor(spec);
  // No DONT_MOVE: the user may move the stream, and the server remembers
  // where for the next run.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_FIX_RATE);
  if (device == nullptr && !slot.device.empty()) device = slot.device.c_str();
  if (pa_stream_connect_playback(slot.stream, device, &attr, flags, nullptr, nullptr) < 0) {
    Report(std::string("cannot start a stream: ") + Words(pa_context_errno(l.context)));
    LoseSlot(slot);
    return false;
  }
  slot.answerWatch = WatchForAnswer(l, slot.stream);
  LearnOutputs(l);
  return true;
}

void DropStream(Slot& slot) {
  StopRetry(slot);
  CancelRequest(&slot.drain);
  CancelRequest(&slot.loopEnd);
  CancelRequest(&slot.moved);
  if (slot.stream == nullptr) return;
  pa_stream* stream = slot.stream;
  slot.stream = nullptr;
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_set_moved_callback(stream, nullptr, nullptr);
  if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
    // Still unanswered: its watch stays armed, and lets go when due.
    slot.answerWatch = nullptr;
    pa_stream_set_state_callback(stream, OnRetiredState, nullptr);
    return;
  }
  Disarm(&slot.answerWatch);
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

void EndStream(Slot& slot) {
  slot.playing = false;
  DropStream(slot);
}

void EmptySlot(Slot& slot) {
  EndStream(slot);
  const SoundRelease release = slot.release;
  void* context = slot.releaseContext;
  const int outRate = slot.outRate;
  slot = Slot{};
  slot.outRate = outRate;
  if (release != nullptr) release(context);
}

void LoseSlot(Slot& slot) {
  EmptySlot(slot);
  ThreadWakeAll();
}

}  // namespace platform::pulse
