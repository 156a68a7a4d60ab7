// The tooltip of the frequency readout: the train that Start would play with
// the fields as they stand. The readout says "f=500 Hz" at the defaults, but
// a period is a whole number of samples, so 88 samples at 44100 Hz play
// 501.14 Hz; the tip says so, names the corrections Start would make, and
// says why no train can be formed when none can.
//
// Threads: main thread (it reads the fields).
#pragma once

#include <string>

namespace gui {

// The tip for the fields as they stand now, as Windows-1251 bytes, e.g.
// "период 88 отсчётов (44 высоких) при 44100 Гц = 501,14 Гц".
std::string ReadoutTipText();

}  // namespace gui
