// Changing where a playing stream stands while the server already holds
// seconds of it: turning a loop to once, and going on at another rate after
// the stream was moved to another output.
//
// A loop keeps about 5 s queued, so a loop turned to once by merely sending
// no more passes would play on for that long. Instead the layer asks the
// server how far it has read, finds the first pass of the loop that begins
// a safe margin after that, and writes the end of the sound there, over
// what the queue holds (a seek back in the stream): the server's queue then
// ends with it. So the pass being heard plays on, the end follows it
// seamlessly, and silence comes within one image length (plus the output's
// own latency and the margin) of the change.
//
// A stream is made at its output's rate (PA_STREAM_FIX_RATE); moved to an
// output at another rate it would be resampled by the server, ringing on
// every edge. So a moved stream is replaced by one at the new output's
// rate, on that output, going on from the sound's frame the old one had
// been read to.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/sound/pulse_layer.h"

namespace platform::pulse {
namespace {

// How far beyond the server's read position a rewrite may begin, in µs: a
// request's way to the server and back, on a busy machine too.
constexpr std::int64_t kRewriteAheadUs = 40'000;

std::int64_t FrameBytes(const Slot& slot) {
  return static_cast<std::int64_t>(HoldOutFrameBytes(slot.plan));
}

// The output frames the server has read of the stream, from its last
// timing report; -1 when it has none.
std::int64_t ReadFrames(const Slot& slot) {
  const pa_timing_info* timing = pa_stream_get_timing_info(slot.stream);
  if (timing == nullptr || timing->read_index_corrupt || timing->read_index < 0) return -1;
  return timing->read_index / FrameBytes(slot);
}

// The loop turned to once without a rewrite: the pass the next frame sent
// belongs to plays on to the end.
void EndAfterSent(Slot& slot) {
  slot.start.wrapCap = HoldWraps(slot.plan, slot.start, slot.sentFrames);
}

// Writes the end of the sound from output frame `at`, the start of pass
// `pass`, over what the stream holds from there on.
void RewriteEnd(Slot& slot, std::int64_t at, std::int64_t pass) {
  slot.start.wrapCap = pass - 1;  // this pass plays on past the loop's end
  slot.cursor = HoldCursorAt(slot.plan, slot.start, at);
  const WavSamples& s = *slot.samples;
  // The rest of the sound at the output's rate (one frame more for
  // rounding), or a second of it: the fill sends what follows as the server
  // asks, from where this ends.
  const std::int64_t rest = s.frames > slot.cursor.in ? s.frames - slot.cursor.in : 0;
  const auto outFrames = static_cast<std::size_t>(
      std::min<std::int64_t>(rest * slot.plan.outRate / slot.plan.inRate + 2, slot.plan.outRate));
  std::vector<std::int16_t> buffer(outFrames * static_cast<std::size_t>(s.channels), 0);
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  std::size_t frames =
      HoldFill(slot.plan, s.data, ReadyFrames(slot), false, &slot.cursor, bytes, outFrames);
  // A sound of whole passes has no end beyond them: one frame of silence
  // marks where the queue now ends.
  if (frames == 0) frames = 1;
  const std::int64_t frameBytes = FrameBytes(slot);
  if (pa_stream_write(slot.stream, bytes, frames * static_cast<std::size_t>(frameBytes), nullptr,
                      at * frameBytes, PA_SEEK_ABSOLUTE) < 0) {
    return;
  }
  slot.sentFrames = at + static_cast<std::int64_t>(frames);
}

void OnReadPosition(pa_stream* stream, int success, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream != slot.stream || slot.loopEnd == nullptr) return;
  pa_operation_unref(slot.loopEnd);
  slot.loopEnd = nullptr;
  const std::int64_t read = success ? ReadFrames(slot) : -1;
  if (read < 0) {
    EndAfterSent(slot);
  } else {
    const std::int64_t earliest = read + kRewriteAheadUs * slot.plan.outRate / 1'000'000;
    std::int64_t pass = 0;
    const std::int64_t at = HoldNextPassStart(slot.plan, slot.start, earliest, &pass);
    if (at >= slot.sentFrames) {
      EndAfterSent(slot);  // not sent yet: the fill ends that pass by itself
    } else {
      RewriteEnd(slot, at, pass);
    }
  }
  FillStream(slot);
}

// Goes on from where the server had read the stream (paused now, so that
// it sounds no more at the new output's rate) on a new stream at the
// output's own rate.
void OnMovedReadPosition(pa_stream* stream, int success, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream != slot.stream || slot.moved == nullptr) return;
  pa_operation_unref(slot.moved);
  slot.moved = nullptr;
  const std::int64_t read = success ? ReadFrames(slot) : -1;
  if (read < 0) {  // nowhere known to go on from: the server resamples
    pa_operation* resume = pa_stream_cork(stream, 0, nullptr, nullptr);
    if (resume != nullptr) pa_operation_unref(resume);
    return;
  }
  const HoldStart next = HoldContinueFrom(slot.plan, slot.start, read);
  const std::string device = slot.movedTo;
  const bool ending = slot.loopEnd != nullptr;  // a loop being turned to once
  DropStream(slot);
  slot.start = next;
  if (StartStream(L(), slot, device.c_str()) && ending) EndLoop(slot);
}

// Pauses the stream at once and asks how far the server has read it.
void GoOnAt(Slot& slot, const std::string& device) {
  slot.movedTo = device;
  pa_operation* pause = pa_stream_cork(slot.stream, 1, nullptr, nullptr);
  if (pause != nullptr) pa_operation_unref(pause);
  slot.moved = pa_stream_update_timing_info(slot.stream, OnMovedReadPosition, &slot);
}

void OnMovedSink(pa_context* /*context*/, const pa_sink_info* info, int eol, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (slot.moved == nullptr) return;
  if (eol != 0 || info == nullptr) {
    pa_operation_unref(slot.moved);
    slot.moved = nullptr;
    return;
  }
  const int rate = static_cast<int>(info->sample_spec.rate);
  L().outputs[info->index] = {info->name, rate};
  if (slot.stream == nullptr || rate == slot.outRate) return;
  // This request is done with: no more replies come to it.
  pa_operation_cancel(slot.moved);
  pa_operation_unref(slot.moved);
  slot.moved = nullptr;
  GoOnAt(slot, info->name);
}

void OnOutputListed(pa_context* /*context*/, const pa_sink_info* info, int eol, void* /*user*/) {
  if (eol == 0 && info != nullptr) {
    L().outputs[info->index] = {info->name, static_cast<int>(info->sample_spec.rate)};
  }
}

}  // namespace

void EndLoop(Slot& slot) {
  if (!Looping(slot)) return;
  if (slot.stream == nullptr || pa_stream_get_state(slot.stream) != PA_STREAM_READY ||
      slot.plan.loopFrames <= 0) {
    slot.start.wrapCap = 0;  // nothing sent yet: the play goes once from where it starts
    return;
  }
  if (slot.loopEnd != nullptr) return;
  slot.loopEnd = pa_stream_update_timing_info(slot.stream, OnReadPosition, &slot);
  if (slot.loopEnd == nullptr) EndAfterSent(slot);
}

void ResumeLoop(Slot& slot) {
  if (slot.loopEnd != nullptr) {  // the end was not written yet: the loop goes on
    pa_operation_cancel(slot.loopEnd);
    pa_operation_unref(slot.loopEnd);
    slot.loopEnd = nullptr;
    FillStream(slot);  // what the server asked for meanwhile
    return;
  }
  if (Looping(slot)) return;
  const bool beforeLoopEnd = slot.stream == nullptr || slot.cursor.in < slot.plan.loopFrames;
  if (!slot.playing || !beforeLoopEnd || slot.drain != nullptr) return;
  // Until now it wrapped at most wrapCap times; from here on without a cap.
  slot.start.wrapCap = kHoldNoWrapCap;
}

void LearnOutputs(Layer& l) {
  pa_operation* listing = pa_context_get_sink_info_list(l.context, OnOutputListed, nullptr);
  if (listing != nullptr) pa_operation_unref(listing);
}

void OnMoved(pa_stream* stream, void* user) {
  Slot& slot = *static_cast<Slot*>(user);
  if (stream != slot.stream || slot.moved != nullptr) return;
  // Every millisecond counts: until the stream is paused, the server plays
  // it at the new output, through its resampler. A known output's rate is
  // told at once; an unknown one's is asked for first.
  const auto known = L().outputs.find(pa_stream_get_device_index(stream));
  if (known == L().outputs.end()) {
    slot.moved = pa_context_get_sink_info_by_index(
        pa_stream_get_context(stream), pa_stream_get_device_index(stream), OnMovedSink, &slot);
  } else if (known->second.second != slot.outRate) {
    GoOnAt(slot, known->second.first);
  }
}

}  // namespace platform::pulse
