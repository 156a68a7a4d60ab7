// The server's outputs, for a user choosing one by name: a connection of
// its own on a main loop of its own, run on the caller's thread and bound
// in time, so that listing neither waits on the layer nor disturbs its
// streams. As the layer's, it never autospawns a server.
#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/sound/pulse_layer.h"

namespace platform {
namespace {

// The server's answer to the connection and to the listing, in µs: as the
// layer's own bound on a first answer.
constexpr pa_usec_t kListingBoundUs = 2'000'000;

struct Listing {
  std::vector<SoundOutputName>* outputs = nullptr;
  bool done = false;
};

void OnSink(pa_context* /*context*/, const pa_sink_info* info, int eol, void* user) {
  auto& listing = *static_cast<Listing*>(user);
  if (eol != 0) {
    listing.done = true;
    return;
  }
  if (info == nullptr) return;
  listing.outputs->push_back({info->name != nullptr ? info->name : "",
                              info->description != nullptr ? info->description : ""});
}

// Runs the loop until `done` holds, the context fails, or the bound passes.
template <typename Done>
bool RunUntil(pa_mainloop* loop, pa_context* context, pa_usec_t deadline, Done done) {
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return false;
    const pa_usec_t now = pa_rtclock_now();
    if (now >= deadline) return false;
    // At most 50 ms a wait, so that the deadline is seen on a silent server.
    const pa_usec_t wait = deadline - now < 50'000 ? deadline - now : 50'000;
    if (pa_mainloop_prepare(loop, static_cast<int>(wait)) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool SoundListOutputs(std::vector<SoundOutputName>* outputs, std::string* error) {
  outputs->clear();
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    *error = "no memory";
    return false;
  }
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "pulsegen outputs");
  bool listed = false;
  if (context == nullptr) {
    *error = "no memory";
  } else {
    const pa_usec_t deadline = pa_rtclock_now() + kListingBoundUs;
    Listing listing{outputs, false};
    const bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                       RunUntil(loop, context, deadline, [context] {
                         return pa_context_get_state(context) == PA_CONTEXT_READY;
                       });
    if (ready) {
      pa_operation* asked = pa_context_get_sink_info_list(context, OnSink, &listing);
      listed = asked != nullptr && RunUntil(loop, context, deadline, [&] { return listing.done; });
      if (asked != nullptr) pa_operation_unref(asked);
    }
    if (!listed) {
      const int code = pa_context_errno(context);
      *error = PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || code == PA_OK
                   ? "the sound server does not answer"
                   : "no sound server: " + pulse::Words(code);
      outputs->clear();
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return listed;
}

}  // namespace platform
