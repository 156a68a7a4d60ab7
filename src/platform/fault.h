// Injected faults, for tests: the platform layer can be told to fail the
// Nth call of a kind, as if memory, a thread or the sound output had run
// out, so that every failure path of a run can be walked. Built in only when
// PULSEGEN_FAULT_INJECTION is on (test builds); otherwise nothing ever fails
// by injection and FaultCalls counts nothing.
//
// Threads: any thread.
#pragma once

namespace platform {

enum class FaultKind {
  MemAlloc,     // MemAlloc gives nullptr
  ThreadStart,  // ThreadStart gives 0
  SoundLoad,    // SoundLoad gives 0, the slot left as it was
  SoundPlay,    // SoundPlay gives 0 and plays nothing
};

// From now on the `nth` call of `kind` (1 = the next one) fails, once; 0
// disarms. Also restarts the count of FaultCalls for `kind`.
void FaultFailNth(FaultKind kind, int nth);

// Calls of `kind` since its last FaultFailNth.
int FaultCalls(FaultKind kind);

// For the platform layer: counts this call of `kind` and says whether it
// must fail.
bool FaultInjected(FaultKind kind);

}  // namespace platform
