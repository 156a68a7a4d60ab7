// pulsegen-wav --play: the train through the desktop's sound server, by the
// window program's sound layer, so that it arrives as exactly as the
// window's does: its two levels, held sample by sample at the output's
// rate, a loop seamless across its repeats, silence at once on an
// interrupt. The mixer shows it as pulsegen-wav, named by the train.
//
// Played once, the image is built in memory as the window builds it (it
// starts from its first pieces). Looped, only whole periods repeat, so the
// sound plays from a buffer of about a second of them, whatever the length
// asked for: an endless loop holds no large image.
//
// Threads: the main thread; the sound layer and the interrupts have threads
// of their own.
#pragma once

#include <string>

#include "core/train.h"

namespace cli {

// Plays `plan` (status Ok) once or looped on `device` ("" for the default
// output) until it has been played out, or until the first interrupt
// (SIGINT, SIGTERM, SIGHUP), which silences it at once. Returns the exit
// status: kExitWritten when played out or interrupted, kExitWriteError when
// the sound could not be played (the sound layer has said why on standard
// error). Never waits for a server that does not answer.
int PlayTrain(const core::TrainPlan& plan, bool loop, const std::string& device);

// --list-devices: the outputs --device may name, one a line, "NAME<tab>
// DESCRIPTION" (Windows: the friendly name and the endpoint's id), on
// standard output. kExitWritten when listed (no line when there are none),
// kExitWriteError with one line saying why when the system could not be
// asked (within 2 s) or standard output failed.
int ListDevices();

}  // namespace cli
