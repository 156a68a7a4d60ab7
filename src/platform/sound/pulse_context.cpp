// The connection to the sound server.
// A connection is made on the layer's own thread (so no caller waits for a
// socket, or for the X server libpulse may ask for the server's address),
// and never autospawns a server: without one the layer says so and the next
// load tries again.
//
// A server that accepts the connection but does not answer (stopped, or
// hung) would otherwise be found out only by libpulse's own 30 s time-out,
// and what it made of our requests once it answered again (a stream) would
// outlive the run that asked for it. So the layer bounds the server's first
// answer to a connection and to each stream by kAnswerUs: past it, the
// whole connection is given up, which makes the server drop everything of
// ours when it wakes, and every sound is lost with the reason "the sound
// server does not answer". The next load connects again.
#include <cstdio>

#include "platform/sound/pulse_layer.h"
#include "platform/thread.h"

namespace platform::pulse {
namespace {

// The server's first answer to a new connection or stream, in µs: a live
// server answers within milliseconds, on a busy machine within tenths of a
// second; libpulse's own bound is 30 s.
constexpr pa_usec_t kAnswerUs = 2'000'000;

// Every slot's sound goes with a failed connection. Under the lock.
void LoseAll(Layer& l) {
  for (Slot& slot : l.slots) {
    if (slot.samples) LoseSlot(slot);
  }
}

// What a watch holds on to: the connection or the stream (with a
// reference, so that its address stays its own) that must be answered.
struct Watch {
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
};

void GiveUp(Layer& l) {
  Report("the sound server does not answer");
  Disconnect(l);
  SetLink(Link::Failed);
  LoseAll(l);
}

bool Unanswered(const Layer& l, const Watch& watch) {
  if (watch.stream != nullptr) {
    return pa_stream_get_context(watch.stream) == l.context &&
           pa_stream_get_state(watch.stream) == PA_STREAM_CREATING;
  }
  if (watch.context != l.context) return false;
  const pa_context_state_t state = pa_context_get_state(watch.context);
  return state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state);
}

void OnWatchDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* /*tv*/,
                void* user) {
  Layer& l = L();
  const bool unanswered = Unanswered(l, *static_cast<Watch*>(user));
  // Due, it is no one's to disarm any more.
  if (l.connectWatch == event) l.connectWatch = nullptr;
  for (Slot& slot : l.slots) {
    if (slot.answerWatch == event) slot.answerWatch = nullptr;
  }
  api->time_free(event);  // and the watch with it (OnWatchFreed)
  if (unanswered) GiveUp(l);
}

void OnWatchFreed(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, void* user) {
  auto* watch = static_cast<Watch*>(user);
  if (watch->stream != nullptr) pa_stream_unref(watch->stream);
  if (watch->context != nullptr) pa_context_unref(watch->context);
  delete watch;
}

// Arms the bound on the server's first answer to `context` or `stream`;
// the watch, or null when none could be armed.
pa_time_event* ArmWatch(pa_context* context, pa_stream* stream) {
  auto* watch = new Watch{stream == nullptr ? pa_context_ref(context) : nullptr,
                          stream != nullptr ? pa_stream_ref(stream) : nullptr};
  pa_time_event* event =
      pa_context_rttime_new(context, pa_rtclock_now() + kAnswerUs, OnWatchDue, watch);
  if (event == nullptr) {
    OnWatchFreed(nullptr, nullptr, watch);
    return nullptr;
  }
  pa_threaded_mainloop_get_api(L().loop)->time_set_destroy(event, OnWatchFreed);
  return event;
}

// The reason a connection failed, as the user should read it.
std::string ConnectionFailure(const Layer& l, pa_context* context) {
  const int error = pa_context_errno(context);
  if (error == PA_ERR_TIMEOUT) return "the sound server does not answer";
  return std::string(l.wasReady ? "lost the sound server: " : "no sound server: ") + Words(error);
}

}  // namespace

std::string Words(int error) {
  // The failures a user meets, and what they can do about each.
  static const struct {
    int error;
    const char* words;
  } kWords[] = {
      {PA_ERR_CONNECTIONREFUSED, "none is running for this user"},
      {PA_ERR_CONNECTIONTERMINATED, "it stopped or restarted"},
      {PA_ERR_INVALIDSERVER, "PULSE_SERVER names no server"},
      {PA_ERR_ACCESS, "the sound server denied access"},
      {PA_ERR_NOENTITY, "the output it played on is gone"},
      {PA_ERR_KILLED, "the stream was ended by the sound server or a mixer"},
      {PA_ERR_NOTSUPPORTED, "the sound server cannot play such a stream"},
      {PA_ERR_PROTOCOL, "the sound server's answer could not be read"},
  };
  const char* text = pa_strerror(error);
  const std::string library = text != nullptr ? text : "unknown error";
  for (const auto& known : kWords) {
    if (known.error == error) return std::string(known.words) + " (" + library + ")";
  }
  return library;
}

namespace {

void OnContextState(pa_context* context, void* /*user*/) {
  Layer& l = L();
  if (context != l.context) return;  // an old connection, already dropped
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      Disarm(&l.connectWatch);
      l.wasReady = true;
      SetLink(Link::Ready);
      ReportSuccess();
      for (Slot& slot : l.slots) {
        if (slot.samples && slot.playing && slot.stream == nullptr) StartStream(l, slot);
      }
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      Report(ConnectionFailure(l, context));
      Disconnect(l);
      SetLink(Link::Failed);
      LoseAll(l);
      break;
    }
    default:
      break;
  }
}

// On the layer's thread, under the lock (the main loop holds it while it
// dispatches).
void ConnectNow(pa_mainloop_api* api, void* /*user*/) {
  Layer& l = L();
  l.connectPending = false;
  if (l.loop == nullptr || l.context != nullptr) return;
  pa_proplist* props = pa_proplist_new();
  if (!l.applicationName.empty()) {
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, l.applicationName.c_str());
  }
  if (!l.iconName.empty())
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, l.iconName.c_str());
  if (!l.applicationId.empty())
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, l.applicationId.c_str());
  const char* name = l.applicationName.empty() ? "sound" : l.applicationName.c_str();
  l.context = pa_context_new_with_proplist(api, name, props);
  pa_proplist_free(props);
  if (l.context == nullptr) {
    Report("cannot make a sound server connection (no memory)");
    SetLink(Link::Failed);
    LoseAll(l);
    return;
  }
  l.wasReady = false;
  pa_context_set_state_callback(l.context, OnContextState, nullptr);
  // A connection refused at once may already have been told and dropped by
  // OnContextState.
  if (pa_context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (l.context != nullptr) {
      Report(std::string("no sound server: ") + pa_strerror(pa_context_errno(l.context)));
      Disconnect(l);
      SetLink(Link::Failed);
      LoseAll(l);
    }
    return;
  }
  if (l.context != nullptr) l.connectWatch = ArmWatch(l.context, nullptr);
}

}  // namespace

void Connect(Layer& l) {
  if (l.loop == nullptr || l.context != nullptr || l.connectPending) return;
  l.connectPending = true;
  SetLink(Link::Connecting);
  pa_mainloop_api_once(pa_threaded_mainloop_get_api(l.loop), ConnectNow, nullptr);
}

pa_time_event* WatchForAnswer(Layer& l, pa_stream* stream) { return ArmWatch(l.context, stream); }

void Disarm(pa_time_event** watch) {
  if (*watch == nullptr) return;
  pa_threaded_mainloop_get_api(L().loop)->time_free(*watch);
  *watch = nullptr;
}

void Disconnect(Layer& l) {
  Disarm(&l.connectWatch);
  if (l.context == nullptr) return;
  pa_context_set_state_callback(l.context, nullptr, nullptr);
  pa_context_disconnect(l.context);
  pa_context_unref(l.context);
  l.context = nullptr;
}

}  // namespace platform::pulse
