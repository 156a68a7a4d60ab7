// Finding and opening an output in shared mode. The stream takes the mix
// format's rate and channel count as they are: asking for anything else
// would hand the conversion to the system's resampler (or to the sound
// server behind Wine), which rings on a rectangular train's edges. Only the
// sample type may differ from the mix format: signed 16-bit, which every
// output format takes back exactly (a u8 output gets 254 and 1 back from
// +32256 and -32512, where float gives 253 and 2 behind Wine).
#include "platform/sound_wasapi/endpoint.h"

#include <audiopolicy.h>
#include <propsys.h>

#include <cstdio>

#include "platform/base_win32/utf16.h"

namespace platform::wasapi {

// A generous buffer: the layer's thread tops it up every quarter of it, so
// a busy machine has to hold that thread up for most of a second before the
// output runs dry. Stop silences at once whatever it holds (the stream is
// stopped, not drained), and a loop turned to once plays what is queued.
const REFERENCE_TIME kStreamBufferHns = 5'000'000;  // 500 ms

namespace {

// The enumerator's class, the friendly-name property and the sub-formats,
// defined here rather than through initguid.h.
constexpr PROPERTYKEY kFriendlyName{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
constexpr GUID kSubtypePcm{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::string Words(HRESULT result) {
  // The audio client's and the device's common failures.
  static const struct {
    HRESULT result;
    const char* words;
  } kWords[] = {
      {AUDCLNT_E_DEVICE_INVALIDATED, "the output was removed, disabled or changed"},
      {AUDCLNT_E_RESOURCES_INVALIDATED, "the output was reset by the system"},
      {AUDCLNT_E_SERVICE_NOT_RUNNING, "the Windows Audio service is not running"},
      {AUDCLNT_E_DEVICE_IN_USE, "another program is using the output exclusively"},
      {AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED, "another program is using the output exclusively"},
      {AUDCLNT_E_UNSUPPORTED_FORMAT,
       "the output takes neither 16-bit nor float samples at its own rate"},
      {AUDCLNT_E_ENDPOINT_CREATE_FAILED, "the output's driver could not make a stream"},
      {AUDCLNT_E_CPUUSAGE_EXCEEDED, "the audio system is overloaded"},
      {E_NOTFOUND, "the output was not found"},
      {E_ACCESSDENIED, "access to the output was denied"},
      {E_OUTOFMEMORY, "out of memory"},
      {REGDB_E_CLASSNOTREG, "the audio system is not available"},
      {CO_E_NOTINITIALIZED, "the audio system is not available"},
  };
  const char* words = "the audio system failed";
  for (const auto& known : kWords) {
    if (known.result == result) words = known.words;
  }
  return std::string(words) + " (" + Hex(result) + ")";
}

namespace {

std::string NoOutput(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_NOT_FOUND) || result == E_NOTFOUND) {
    return "no sound output: the system has no audio output device";
  }
  return "no sound output: " + Words(result);
}

// The endpoint's friendly name, or "".
std::wstring FriendlyName(IMMDevice* device) {
  ComPtr<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, store.Put()))) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::wstring name;
  if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR &&
      value.pwszVal != nullptr) {
    name = value.pwszVal;
  }
  PropVariantClear(&value);
  return name;
}

// A friendly name as Windows compares names: without regard to case.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The active output whose id or friendly name (in any case) is `name`.
HRESULT FindNamed(IMMDeviceEnumerator* devices, const std::wstring& name, IMMDevice** found) {
  ComPtr<IMMDeviceCollection> all;
  HRESULT result = devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, all.Put());
  if (FAILED(result)) return result;
  UINT count = 0;
  all->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(all->Item(i, device.Put()))) continue;
    CoTaskMem<wchar_t> id;
    const bool idMatches =
        SUCCEEDED(device->GetId(id.Put())) && id.Get() != nullptr && name == id.Get();
    if (idMatches || SameName(FriendlyName(device.Get()), name)) {
      *found = device.Get();
      (*found)->AddRef();
      return S_OK;
    }
  }
  return E_NOTFOUND;
}

// `mix`'s rate, channels and channel mask, in signed 16-bit samples.
WAVEFORMATEXTENSIBLE Pcm16Like(const WAVEFORMATEX& mix) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = mix.nChannels;
  format.Format.nSamplesPerSec = mix.nSamplesPerSec;
  format.Format.wBitsPerSample = 16;
  format.Format.nBlockAlign = static_cast<WORD>(mix.nChannels * 2);
  format.Format.nAvgBytesPerSec = mix.nSamplesPerSec * format.Format.nBlockAlign;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = 16;
  format.dwChannelMask =
      mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix.cbSize >= 22
          ? reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix).dwChannelMask
          : (mix.nChannels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
  format.SubFormat = kSubtypePcm;
  return format;
}

bool IsFloat32(const WAVEFORMATEX& format) {
  if (format.wBitsPerSample != 32) return false;
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  return format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22 &&
         IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat,
                     kSubtypeFloat);
}

bool IsPcm16(const WAVEFORMATEX& format) {
  if (format.wBitsPerSample != 16) return false;
  if (format.wFormatTag == WAVE_FORMAT_PCM) return true;
  return format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22 &&
         IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat, kSubtypePcm);
}

HRESULT Activate(IMMDevice* device, ComPtr<IAudioClient>* client) {
  return device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client->PutVoid());
}

// Initialises `client` in shared mode with `format`.
HRESULT Initialize(IAudioClient* client, const WAVEFORMATEX* format) {
  return client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kStreamBufferHns, 0, format, nullptr);
}

// Opens the client in signed 16-bit at the mix format's rate and channels,
// else in the mix format itself when that is 32-bit float.
HRESULT OpenInMixLayout(IMMDevice* device, Output* out) {
  HRESULT result = Activate(device, &out->client);
  if (FAILED(result)) return result;
  CoTaskMem<WAVEFORMATEX> mix;
  result = out->client->GetMixFormat(mix.Put());
  if (FAILED(result)) return result;
  out->rate = static_cast<int>(mix->nSamplesPerSec);
  out->channels = mix->nChannels;
  const WAVEFORMATEXTENSIBLE pcm16 = Pcm16Like(*mix.Get());
  result = Initialize(out->client.Get(), &pcm16.Format);
  out->isFloat = false;
  if (result == AUDCLNT_E_UNSUPPORTED_FORMAT && !IsPcm16(*mix.Get()) && IsFloat32(*mix.Get())) {
    // A client is initialised once: a fresh one for the float format.
    result = Activate(device, &out->client);
    if (FAILED(result)) return result;
    result = Initialize(out->client.Get(), mix.Get());
    out->isFloat = true;
  }
  return result;
}

// Names the process's session in the volume mixer; a session that cannot
// be named still plays.
void NameSession(IAudioClient* client, const SessionName& session) {
  ComPtr<IAudioSessionControl> control;
  if (FAILED(client->GetService(__uuidof(IAudioSessionControl), control.PutVoid()))) return;
  if (session.displayName != nullptr && !session.displayName->empty()) {
    control->SetDisplayName(session.displayName->c_str(), nullptr);
  }
  if (session.iconPath != nullptr && !session.iconPath->empty()) {
    control->SetIconPath(session.iconPath->c_str(), nullptr);
  }
}

}  // namespace

std::string OpenOutput(IMMDeviceEnumerator* devices, const std::string& device,
                       const SessionName& session, Output* out) {
  ComPtr<IMMDevice> endpoint;
  if (device.empty()) {
    // Asked afresh for every play: a default output that went away or
    // changed since the last play is not held on to.
    const HRESULT result = devices->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.Put());
    if (FAILED(result)) return NoOutput(result);
  } else if (FAILED(FindNamed(devices, Utf16FromUtf8(device), endpoint.Put()))) {
    return "the system has no output named '" + device + "'";
  }
  HRESULT result = OpenInMixLayout(endpoint.Get(), out);
  if (FAILED(result)) return "the sound output refused to play: " + Words(result);
  result = out->client->GetBufferSize(&out->bufferFrames);
  if (SUCCEEDED(result)) {
    result = out->client->GetService(__uuidof(IAudioRenderClient), out->render.PutVoid());
  }
  if (SUCCEEDED(result)) {
    result = out->client->GetService(__uuidof(IAudioClock), out->clock.PutVoid());
  }
  if (FAILED(result)) return "the sound output refused to play: " + Words(result);
  out->client->GetStreamLatency(&out->latencyHns);
  NameSession(out->client.Get(), session);
  return "";
}

std::string ProbeDefaultOutput(IMMDeviceEnumerator* devices) {
  ComPtr<IMMDevice> endpoint;
  HRESULT result = devices->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.Put());
  if (FAILED(result)) return NoOutput(result);
  ComPtr<IAudioClient> client;
  result = Activate(endpoint.Get(), &client);
  CoTaskMem<WAVEFORMATEX> mix;
  if (SUCCEEDED(result)) result = client->GetMixFormat(mix.Put());
  return FAILED(result) ? NoOutput(result) : "";
}

std::string ListOutputs(IMMDeviceEnumerator* devices, std::vector<SoundOutputName>* outputs) {
  ComPtr<IMMDeviceCollection> all;
  HRESULT result = devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, all.Put());
  if (FAILED(result)) return "cannot list the outputs: " + Words(result);
  UINT count = 0;
  all->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    CoTaskMem<wchar_t> id;
    if (FAILED(all->Item(i, device.Put())) || FAILED(device->GetId(id.Put())) ||
        id.Get() == nullptr) {
      continue;
    }
    outputs->push_back({Utf8FromUtf16(FriendlyName(device.Get())), Utf8FromUtf16(id.Get())});
  }
  return "";
}

std::string PlayFailure(HRESULT result) {
  if (result == AUDCLNT_E_DEVICE_INVALIDATED) return "lost the sound output: it was removed";
  return "the sound output failed: " + Words(result);
}

}  // namespace platform::wasapi
