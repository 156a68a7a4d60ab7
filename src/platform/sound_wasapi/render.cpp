// The layer's thread: every WASAPI call is made here, so that no caller of
// the service waits for the audio service. It sleeps while nothing plays;
// while a slot plays it keeps that slot's stream topped up, waking every
// quarter of the stream's buffer or at once when a call changes a slot.
//
// A stream carries the output's own rate and channels (endpoint.h): the
// sound's frames are taken at that rate by sample-and-hold (hold.h), and a
// mono sound goes to every channel at full level. Stop stops the stream
// (which drops what it holds) and lets go of it, so the output falls silent
// at once. A play once is followed by silence until the stream's clock says
// its last frame has been played, and a margin more: then the stream ends
// and every thread sleeping in ThreadSleepUntil is woken.
//
// Each round tells the watchdog (watchdog.cpp) that a play is served when
// its stream opens or starts, when its clock has advanced, or when it waits
// for image bytes rather than for the service. A call into the service may
// hold this thread for as long as the service does not answer; a play given
// up meanwhile has a new play number when the call returns, and its stream
// is then stopped and let go of without another sample handed to it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sound_wasapi/endpoint.h"
#include "platform/sound_wasapi/wasapi_layer.h"
#include "platform/thread.h"

namespace platform::wasapi {
namespace {

// Past the last frame's place on the stream's clock, how long the stream
// goes on in silence before it ends, in ms: the clock may run ahead of what
// the output has played by the stream's latency and this much (behind Wine,
// by what the sound server still holds).
constexpr std::int64_t kEndMarginMs = 40;
// How often a stream whose last frame was handed over looks at its clock.
constexpr DWORD kTailPollMs = 10;

struct Stream {
  std::uint64_t play = 0;  // the slot's play it serves; 0 for none
  Output out;
  bool started = false;
  std::int64_t written = 0;    // output frames written, silence after the end included
  std::int64_t soundEnd = -1;  // output frames of sound, once the last was written
  UINT64 clockHz = 0;          // the clock's unit, per second
  UINT64 lastPosition = 0;     // the clock's position when last read
};

using Streams = std::array<Stream, kMaxSoundSlots>;

struct Opening {
  int slot = 0;
  std::uint64_t play = 0;
  std::string device;
};

// What the thread has to do, as the slots stand.
struct Work {
  bool quit = false;
  std::array<bool, kMaxSoundSlots> close{};
  std::vector<Opening> open;
  std::wstring displayName, iconPath;
};

Work Collect(Layer& l, std::uint64_t generation, const Streams& streams) {
  Work work;
  std::lock_guard lock(l.mutex);
  if (!l.open || l.generation != generation) {
    work.quit = true;
    return work;
  }
  for (int i = 0; i < kMaxSoundSlots; ++i) {
    const Slot& slot = l.slots[static_cast<std::size_t>(i)];
    const Stream& stream = streams[static_cast<std::size_t>(i)];
    const bool current = stream.play != 0 && stream.play == slot.play && slot.playing;
    work.close[static_cast<std::size_t>(i)] = stream.play != 0 && !current;
    if (slot.playing && !slot.streaming) work.open.push_back({i, slot.play, slot.device});
  }
  work.displayName = l.displayName;
  work.iconPath = l.iconPath;
  return work;
}

// Stops the stream, dropping what it holds, and lets go of it.
void Close(Stream& stream) {
  if (stream.out.client) {
    stream.out.client->Stop();
    stream.out.client->Reset();
  }
  stream = Stream{};
}

void CloseAll(Streams& streams) {
  for (Stream& stream : streams) Close(stream);
}

// The slot's sound is lost with `why`, unless it has gone on to another play.
void Lose(Layer& l, int i, std::uint64_t play, const std::string& why) {
  std::lock_guard lock(l.mutex);
  Slot& slot = l.slots[static_cast<std::size_t>(i)];
  if (slot.play != play || !slot.samples) return;
  Report(why);
  SetLink(Link::Failed);
  LoseSlot(l, slot);
}

void Open(Layer& l, IMMDeviceEnumerator* devices, const Work& work, const Opening& opening,
          Stream& stream) {
  Output out;
  const std::string why = devices == nullptr
                              ? "no sound output: the audio service cannot be reached"
                              : OpenOutput(devices, opening.device,
                                           SessionName{&work.displayName, &work.iconPath}, &out);
  std::lock_guard lock(l.mutex);
  Slot& slot = l.slots[static_cast<std::size_t>(opening.slot)];
  if (slot.play != opening.play || !slot.playing) return;  // stopped meanwhile: `out` goes
  if (!why.empty()) {
    Report(why);
    SetLink(Link::Failed);
    LoseSlot(l, slot);
    return;
  }
  SetLink(Link::Ready);
  ReportSuccess();
  slot.aliveNs = SteadyNs();  // the service answered: the stream is made
  slot.streaming = true;
  slot.outRate = out.rate;
  slot.plan.inRate = slot.samples->rate;
  slot.plan.outRate = out.rate;
  slot.cursor = HoldCursor{slot.start.startIn, 0};
  slot.sentFrames = 0;
  slot.allSent = false;
  stream = Stream{};
  stream.play = opening.play;
  stream.out = std::move(out);
  if (FAILED(stream.out.clock->GetFrequency(&stream.clockHz))) stream.clockHz = 0;
}

// The sound's frames (`channels` each, signed 16-bit) as the output's frames.
void Spread(const std::int16_t* in, int channels, std::size_t frames, const Output& out,
            BYTE* data) {
  const auto outChannels = static_cast<std::size_t>(out.channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::int16_t* frame = in + f * static_cast<std::size_t>(channels);
    for (std::size_t c = 0; c < outChannels; ++c) {
      std::int16_t v = 0;
      if (channels == 1) {
        v = frame[0];  // mono on every channel
      } else if (outChannels == 1) {
        v = static_cast<std::int16_t>((frame[0] + frame[1]) / 2);
      } else if (c < 2) {
        v = frame[c];
      }
      const std::size_t at = f * outChannels + c;
      if (out.isFloat) {
        const float sample = static_cast<float>(v) / 32768.0f;  // exact
        std::memcpy(data + at * 4, &sample, 4);
      } else {
        std::memcpy(data + at * 2, &v, 2);
      }
    }
  }
}

// Writes `frames` frames: the sound's (`in`), or silence when `in` is null.
HRESULT Write(Stream& stream, const std::int16_t* in, int channels, std::size_t frames) {
  if (frames == 0) return S_OK;
  BYTE* data = nullptr;
  const auto count = static_cast<UINT32>(frames);
  HRESULT result = stream.out.render->GetBuffer(count, &data);
  if (FAILED(result)) return result;
  DWORD flags = 0;
  if (in != nullptr) {
    Spread(in, channels, frames, stream.out, data);
  } else {
    flags = AUDCLNT_BUFFERFLAGS_SILENT;
  }
  result = stream.out.render->ReleaseBuffer(count, flags);
  if (SUCCEEDED(result)) stream.written += static_cast<std::int64_t>(frames);
  return result;
}

// True once the stream's clock has passed the sound's end and the margin.
bool PlayedOut(const Stream& stream) {
  UINT64 position = 0;
  if (stream.clockHz == 0 || FAILED(stream.out.clock->GetPosition(&position, nullptr))) {
    return true;  // no clock to wait for
  }
  const std::int64_t rate = stream.out.rate;
  const auto played =
      static_cast<std::int64_t>(position * static_cast<UINT64>(rate) / stream.clockHz);
  const std::int64_t margin = (stream.out.latencyHns / 10'000 + kEndMarginMs) * rate / 1000;
  return played >= stream.soundEnd + margin;
}

// The play of `stream` is served: the watchdog's bound on it starts again.
void Served(Layer& l, int i, const Stream& stream) {
  std::lock_guard lock(l.mutex);
  Slot& slot = l.slots[static_cast<std::size_t>(i)];
  if (slot.play == stream.play) slot.aliveNs = SteadyNs();
}

// Whether the stream's clock has advanced since it was last read here.
bool ClockAdvanced(Stream& stream) {
  UINT64 position = 0;
  if (!stream.started || FAILED(stream.out.clock->GetPosition(&position, nullptr)) ||
      position <= stream.lastPosition) {
    return false;
  }
  stream.lastPosition = position;
  return true;
}

// A play once played out: the slot stops playing, waiters are woken.
void Finish(Layer& l, int i, Stream& stream) {
  {
    std::lock_guard lock(l.mutex);
    Slot& slot = l.slots[static_cast<std::size_t>(i)];
    if (slot.play == stream.play && slot.playing) {
      slot.playing = false;
      slot.streaming = false;
    }
  }
  Close(stream);
  ThreadWakeAll();
}

// Tops up slot i's stream; how long it may sleep after that, in ms.
DWORD Fill(Layer& l, int i, Stream& stream, std::vector<std::int16_t>& scratch) {
  UINT32 padding = 0;
  HRESULT result = stream.out.client->GetCurrentPadding(&padding);
  if (FAILED(result)) {
    Lose(l, i, stream.play, PlayFailure(result));
    Close(stream);
    return 0;
  }
  const std::size_t room = stream.out.bufferFrames - std::min(padding, stream.out.bufferFrames);
  std::size_t frames = 0;
  int channels = 1;
  bool allSent = false;
  bool starved = false;  // room for frames, but the image has none ready yet
  {
    std::lock_guard lock(l.mutex);
    Slot& slot = l.slots[static_cast<std::size_t>(i)];
    if (slot.play != stream.play || !slot.playing) return 0;  // closed at the next round
    channels = slot.plan.channels;
    if (!slot.allSent && room > 0) {
      scratch.resize(room * static_cast<std::size_t>(channels));
      frames = HoldFill(slot.plan, slot.samples->data, ReadyFrames(slot), Looping(slot),
                        &slot.cursor, reinterpret_cast<unsigned char*>(scratch.data()), room);
      slot.sentFrames += static_cast<std::int64_t>(frames);
      slot.allSent = HoldAtEnd(slot.plan, Looping(slot), slot.cursor);
      starved = frames == 0 && !slot.allSent;
    }
    allSent = slot.allSent;
  }
  result = Write(stream, scratch.data(), channels, frames);
  if (SUCCEEDED(result) && allSent) {
    if (stream.soundEnd < 0) stream.soundEnd = stream.written;
    // Silence keeps the stream's clock going until the end has been heard.
    result = Write(stream, nullptr, channels, room - frames);
  }
  bool served = starved;
  if (SUCCEEDED(result) && !stream.started && stream.written > 0) {
    result = stream.out.client->Start();
    stream.started = SUCCEEDED(result);
    served = stream.started;
  }
  if (FAILED(result)) {
    Lose(l, i, stream.play, PlayFailure(result));
    Close(stream);
    return 0;
  }
  if (ClockAdvanced(stream) || served) Served(l, i, stream);
  if (allSent) {
    if (PlayedOut(stream)) {
      Finish(l, i, stream);
      return 0;
    }
    return kTailPollMs;
  }
  // A quarter of the buffer, so that it never runs low.
  return static_cast<DWORD>(std::max<std::int64_t>(
      kTailPollMs, stream.out.bufferFrames * 250LL / std::max(1, stream.out.rate)));
}

// Whether there is a default output, as the link's first state.
void Probe(IMMDeviceEnumerator* devices) {
  const std::string why = devices == nullptr
                              ? "no sound output: the audio service cannot be reached"
                              : ProbeDefaultOutput(devices);
  if (why.empty()) {
    SetLink(Link::Ready);
  } else {
    Report(why);
    SetLink(Link::Failed);
  }
}

}  // namespace

namespace {

void Serve(std::uint64_t generation, const Waker& waker) {
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> devices;
  if (FAILED(com.Result()) ||
      FAILED(CoCreateInstance(kEnumeratorClass, nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              devices.PutVoid()))) {
    devices.Reset();
  }
  Layer& l = L();
  Probe(devices.Get());
  Streams streams;
  std::vector<std::int16_t> scratch;
  for (;;) {
    const Work work = Collect(l, generation, streams);
    if (work.quit) break;
    for (int i = 0; i < kMaxSoundSlots; ++i) {
      if (work.close[static_cast<std::size_t>(i)]) Close(streams[static_cast<std::size_t>(i)]);
    }
    for (const Opening& opening : work.open) {
      Stream& stream = streams[static_cast<std::size_t>(opening.slot)];
      Close(stream);
      Open(l, devices.Get(), work, opening, stream);
    }
    DWORD sleepMs = INFINITE;
    for (int i = 0; i < kMaxSoundSlots; ++i) {
      Stream& stream = streams[static_cast<std::size_t>(i)];
      if (stream.play == 0) continue;
      sleepMs = std::min(sleepMs, Fill(l, i, stream, scratch));
    }
    WaitForSingleObject(waker.event.Get(), sleepMs);
  }
  CloseAll(streams);
}

}  // namespace

void RenderThread(std::uint64_t generation, std::shared_ptr<Waker> waker) {
  Serve(generation, *waker);
  SetEvent(waker->done.Get());
}

}  // namespace platform::wasapi
