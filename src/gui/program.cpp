#include "gui/program.h"

#include <string>

#include "gui/commands.h"
#include "gui/controls.h"
#include "gui/main_window.h"
#include "gui/settings.h"
#include "gui/texts.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace gui {
namespace {

void RunEventLoop() {
  for (;;) {
    const platform::WindowEvent event = platform::WaitEvent();
    if (event.kind == platform::EventKind::Close || event.kind == platform::EventKind::None) return;
    if (event.kind == platform::EventKind::Control) DispatchControlEvent(event.control);
  }
}

void Shutdown() {
  EndNewestWorker();
  platform::WindowClose(MainWindow);
  platform::ThreadLayerEnd();
  platform::SoundLayerEnd();
  platform::WindowLayerEnd();
}

}  // namespace

void DispatchControlEvent(int control) {
  switch (control) {
    case FieldPause:
    case FieldPulse:
      gui::UpdateFrequencyReadout();
      break;
    case ButtonStart:
      OnStart();
      break;
    case ButtonStop:
      OnStop();
      break;
    default:
      break;  // size, rate and loop box events change nothing
  }
}

// How long start-up waits for the sound service's answer before it opens
// the window, in ms. The connection is begun once the toolkit has started;
// a working service settles it within a few ms on Linux, and within
// hundreds of ms on Windows under Wine (the first open loads the audio
// driver and asks the server behind it). One that does not answer within
// the layer's 2 s bound is given up, so waiting just past that bound lets
// a stopped service show the error box as a missing one does, instead of a
// window that seems to have sound. Only such a service costs the wait, and
// one that has still not answered when it ends counts as none: a busy
// machine may not have run the layer's own bound by then.
constexpr int kSoundAnswerWaitMs = 2'500;

// Who the program's sound is, in the desktop's mixer.
constexpr platform::SoundIdentity kSoundIdentity{"pulsegen", "io.github.pulsegen.pulsegen",
                                                 "io.github.pulsegen.pulsegen"};

int RunProgram(const std::vector<std::string>& toolkitOptions) {
  std::string error;
  if (!platform::WindowLayerInit(&error, toolkitOptions)) {
    platform::TellUser(platform::NoticeKind::Error, "pulsegen", "pulsegen: " + error + "\n");
    return 1;
  }
  // The sound layer's thread starts only once the toolkit has started: the
  // toolkit's start-up writes the process environment, which the sound
  // server's client library reads on that thread as it connects, and a read
  // beside a write of the environment is a data race. Connecting then goes
  // on on that thread while the rest of start-up runs.
  const bool soundLayer = platform::SoundLayerInit(&kSoundIdentity) != 0;
  // Ended from outside, the program shuts down as after the close event;
  // when the display goes away, the sound device is closed first, so that
  // whatever it writes is complete.
  platform::WindowCloseOnSignals();
  platform::WindowSetLostHook([] { platform::SoundLayerEnd(); });
  platform::ThreadLayerInit();
  if (!soundLayer || platform::SoundLayerConnected(kSoundAnswerWaitMs) != 1) {
    // The program goes on without sound: the box only tells the user.
    platform::ShowMessageBox(Tr(kTextErrorCaption), Tr(kTextNoSound));
  }
  // Without a window no close event could ever come, so the loop is skipped.
  if (CreateMainWindow()) {
    gui::UpdateFrequencyReadout();
    RunEventLoop();
  }
  Shutdown();
  return 0;
}

}  // namespace gui
