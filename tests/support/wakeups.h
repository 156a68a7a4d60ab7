// Counting wake-ups of this process's threads from /proc: each voluntary or
// involuntary context switch of a thread is a time it was put to sleep or
// off the processor, so the sum over a quiet interval counts its wake-ups.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace testsupport {

// The thread ids of this process now.
inline std::set<int> ThreadIds() {
  std::set<int> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ids.insert(std::stoi(entry->d_name));
    }
    closedir(dir);
  }
  return ids;
}

// Context switches of thread `tid` so far (0 once it has gone).
inline std::uint64_t ContextSwitches(int tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::uint64_t total = 0;
  for (std::string line; std::getline(status, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches") {
      total += std::stoull(line.substr(colon + 1));
    }
  }
  return total;
}

// Context switches of each of the given threads so far (0 for one gone).
using SwitchCounts = std::map<int, std::uint64_t>;
inline SwitchCounts ContextSwitches(const std::set<int>& tids) {
  SwitchCounts counts;
  for (int tid : tids) counts[tid] = ContextSwitches(tid);
  return counts;
}

// Wake-ups of the threads of `before` since it was taken. A thread that has
// gone meanwhile counts what it made until then, at least nothing: its
// count reads 0 now, which must not wrap below the earlier one.
inline std::uint64_t WakeUpsSince(const SwitchCounts& before) {
  std::uint64_t total = 0;
  for (const auto& [tid, then] : before) {
    const std::uint64_t now = ContextSwitches(tid);
    total += now > then ? now - then : 0;
  }
  return total;
}

}  // namespace testsupport
