// What the last Start came to, for the readout's tip: it plays (or played),
// or why it played nothing. Start records a refusal of its own (no train can
// be formed, no thread), the newest run's hand-back what became of its
// build and its sound.
//
// Threads: main thread (Start, the hand-back, which runs there, and the tip).
#pragma once

#include "core/train.h"

namespace gui {

enum class LastRun {
  Plays,     // no Start yet, or the last one plays or played
  NoTrain,   // no train: the TrainStatus says why
  NoMemory,  // no memory for the image
  NoThread,  // the playback thread could not be started
  NoSound,   // the sound could not be loaded or played, or was lost with the server
};

// Records what the last Start came to. Any outcome but Plays also shows the
// readout's tip at the readout for 6 s, so that the user sees why the Start
// played nothing (or its sound was lost) without resting the pointer there;
// nothing shows without the window.
void RecordLastRun(LastRun outcome, core::TrainStatus why = core::TrainStatus::Ok);
LastRun LastRunOutcome(core::TrainStatus* why);

// One line on standard error, "pulsegen: refused: <reason>", in the words
// pulsegen-wav refuses with.
void ReportRefusal(const char* reason);

}  // namespace gui
