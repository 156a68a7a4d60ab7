#include "gui/program.h"

#include <cstdio>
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

int RunProgram(const std::vector<std::string>& toolkitOptions) {
  std::string error;
  if (!platform::WindowLayerInit(&error, toolkitOptions)) {
    std::fprintf(stderr, "pulsegen: %s\n", error.c_str());
    return 1;
  }
  // Ended from outside, the program shuts down as after the close event;
  // when the display goes away, the sound device is closed first, so that
  // whatever it writes is complete.
  platform::WindowCloseOnSignals();
  platform::WindowSetLostHook([] { platform::SoundLayerEnd(); });
  platform::ThreadLayerInit();
  if (!platform::SoundLayerInit()) {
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
