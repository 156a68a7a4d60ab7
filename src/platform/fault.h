// Injected faults, for tests: the platform layer can be told to fail the
// Nth call of a kind, as if memory, a thread or the sound output had run
// out, or a file could not be synced or named, so that every failure path
// of a run and of a written file can be walked. Built in only when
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
  // The last steps of writing a file, as a failing disk or a full directory
  // would make them fail (the caller gives the errno; nothing is done):
  FileSync,    // fsync or fdatasync of the finished file
  FileLink,    // link or linkat that gives it a name
  FileRename,  // rename or renameat that puts it in the old file's place
};

// The kinds, for tests that walk all of them.
inline constexpr int kFaultKinds = 7;

// From now on the `nth` call of `kind` (1 = the next one) fails, once; 0
// disarms. Also restarts the count of FaultCalls for `kind`.
void FaultFailNth(FaultKind kind, int nth);

// Calls of `kind` since its last FaultFailNth.
int FaultCalls(FaultKind kind);

// For the platform layer: counts this call of `kind` and says whether it
// must fail.
bool FaultInjected(FaultKind kind);

}  // namespace platform
