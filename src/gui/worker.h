// The playback worker: one thread per Start, which builds the run's image,
// plays it in sound slot 0, waits out the run and hands the controls back.
//
// Runs are numbered by Start from 1. A run plays only while it is the newest
// and has not been stopped, and only the newest run's worker touches the
// slot's looping (following the loop box while it waits) and, when it ends,
// the controls and stopRequested. A looped run whose box is unticked plays
// on to the end of its image, and its worker hands back only once that
// sound has ended, so Stop stays usable while it sounds. So idle controls
// always mean that nothing plays, or that a single play is finishing by
// itself within the server's latency. The image is built piece by piece (a first piece of 64 KiB,
// then core::kWaveBuildPieceBytes each) and starts playing once the first is filled, so a long
// image starts at once; the sound layer plays only what is filled. A run stopped or overtaken while
// its image is being built gives the build up within one piece and frees it once the sound layer
// lets it go. A run whose sound fails to load or play, or is lost with the sound server, hands the
// controls back at once.
//
// Threads: PulseWorker runs on its own thread (started with
// platform::ThreadStart); the run marks are shared with the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/rules.h"

namespace gui {

// 0 or 1. Start writes 0, Stop writes 1, and the newest run's worker writes
// 1 when it completes its run. A worker reads it in its wait while its time
// is below the run's length.
extern std::atomic<std::int32_t> stopRequested;

// The sound slot the program plays in.
inline constexpr int kSoundSlot = 0;

// What Start hands to a worker: the run's settings, the run's number, and
// what the desktop's mixer calls its sound (UTF-8, in the window's language,
// for example "501,14 Гц" or "501.14 Hz"). Allocated zero-filled with
// platform::MemAlloc; the worker owns it.
struct WorkerOrder {
  core::PulseJob job;
  std::uint32_t run;
  char mediaName[48];
};

// Main thread, Start: numbers a new run, which from now on is the newest.
std::uint32_t BeginRun();

// Main thread, Stop: marks the newest run as stopped (its worker will not
// load or play its image if it has not yet), then stops and frees sound
// slot 0. A worker's load and play of slot 0 and this stop never interleave.
void StopNewestRun();

// Thread procedure. `argument` is a WorkerOrder whose ownership passes to
// the worker. Returns 1 after a run, 0 when the job is refused (frequency
// above round(0.6 × rate); the order is freed and the controls are left as they
// are) or when the thread was ended by platform::ThreadEnd (the order is
// then the ender's to release; the worker frees its own image and pattern
// and touches nothing else). A job whose image cannot be built (no period,
// too large, no memory) plays nothing: the worker hands the controls back,
// frees everything and returns 1.
int PulseWorker(void* argument);

}  // namespace gui
