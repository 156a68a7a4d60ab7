// Inside the WASAPI sound backend: finding an output (the default one,
// asked for afresh each time, or one by name) and opening a shared-mode
// stream on it at the output's own rate and channel count, in signed 16-bit
// samples where the output takes them, else in 32-bit float. So the system
// never resamples and never sees 8-bit samples. Not a service of its own.
//
// Threads: the layer's thread only (its COM apartment).
#pragma once

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_wasapi/com.h"

namespace platform::wasapi {

// The device enumerator's class (MMDeviceEnumerator), defined here rather
// than through initguid.h.
inline constexpr CLSID kEnumeratorClass{
    0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};

// How much a stream asks the system to hold, in 100 ns units (the unit of
// IAudioClient::Initialize): see endpoint.cpp.
extern const REFERENCE_TIME kStreamBufferHns;

struct Output {
  ComPtr<IAudioClient> client;
  ComPtr<IAudioRenderClient> render;
  ComPtr<IAudioClock> clock;
  int rate = 0;                    // Hz, the output's
  int channels = 0;                // the output's
  bool isFloat = false;            // 32-bit float samples, else signed 16-bit
  std::uint32_t bufferFrames = 0;  // what the system granted
  REFERENCE_TIME latencyHns = 0;   // the stream's own latency, as the system tells it
};

// Who the stream belongs to in the system's volume mixer.
struct SessionName {
  const std::wstring* displayName = nullptr;
  const std::wstring* iconPath = nullptr;
};

// Opens a stream on the output named `device` (UTF-8: its id, or its
// friendly name in any case), or on the default output when it is empty. "" on
// success, else the reason as the user should read it.
std::string OpenOutput(IMMDeviceEnumerator* devices, const std::string& device,
                       const SessionName& session, Output* out);

// The active outputs, friendly name and id: "" or the reason.
std::string ListOutputs(IMMDeviceEnumerator* devices, std::vector<SoundOutputName>* outputs);

// Whether there is a default output that takes a stream: "" or the reason.
std::string ProbeDefaultOutput(IMMDeviceEnumerator* devices);

// A failed call's result in words a user can act on, its code in
// brackets: "another program is using the output exclusively (0x8889000A)".
std::string Words(HRESULT result);

// The reason an output failed while it played (`result` from one of its
// calls), as the user should read it.
std::string PlayFailure(HRESULT result);

}  // namespace platform::wasapi
