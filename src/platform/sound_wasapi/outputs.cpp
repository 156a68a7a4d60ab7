// The system's outputs, for a user choosing one by name. Listed on a thread
// of its own in the multithreaded apartment, and waited for at most 2 s: an
// audio service that does not answer (under Wine, a stopped sound server)
// holds that thread, never the caller.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_wasapi/com.h"
#include "platform/sound_wasapi/endpoint.h"

namespace platform {
namespace {

constexpr auto kListingBound = std::chrono::seconds(2);

// Shared by the caller and the listing thread, which may outlive the wait.
struct Listing {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::vector<SoundOutputName> outputs;
  std::string error;
};

void List(const std::shared_ptr<Listing>& listing) {
  std::vector<SoundOutputName> outputs;
  std::string error;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    wasapi::ComPtr<IMMDeviceEnumerator> devices;
    const HRESULT made = CoCreateInstance(wasapi::kEnumeratorClass, nullptr, CLSCTX_ALL,
                                          __uuidof(IMMDeviceEnumerator), devices.PutVoid());
    error = FAILED(made) ? "cannot list the outputs: " + wasapi::Words(made)
                         : wasapi::ListOutputs(devices.Get(), &outputs);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  std::lock_guard lock(listing->mutex);
  listing->outputs = std::move(outputs);
  listing->error = std::move(error);
  listing->finished = true;
  listing->done.notify_all();
}

}  // namespace

bool SoundListOutputs(std::vector<SoundOutputName>* outputs, std::string* error) {
  outputs->clear();
  auto listing = std::make_shared<Listing>();
  try {
    std::thread([listing] { List(listing); }).detach();
  } catch (const std::system_error&) {
    *error = "no thread can be started to list the outputs";
    return false;
  }
  std::unique_lock lock(listing->mutex);
  if (!listing->done.wait_for(lock, kListingBound, [&] { return listing->finished; })) {
    *error = "the audio service does not answer";
    return false;
  }
  *outputs = std::move(listing->outputs);
  *error = listing->error;
  return error->empty();
}

}  // namespace platform
