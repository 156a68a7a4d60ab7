// Drives the sound layer from standard input, one command a line, and
// answers each on standard output, so that a script on the build machine
// can start, stop and untick a play while it records the sink. Commands act
// on the current slot, 0 until changed:
//   slot N                 makes slot N current        -> "slot N"
//   load PATH LOOPFRAMES   a WAV file into the slot    -> "load 1|0"
//   play LOOPED            SoundPlay(slot, ...)        -> "play 1|0"
//   loop LOOPED            SoundSetLooping(slot, ...)-> "loop 1|0"
//   stop                   SoundStop(0)                -> "stop 1|0 US" (the call's µs)
//   wait MS                until the slot stops playing, at most MS ms, woken
//                          by the layer                -> "ended MS" | "playing"
//   state                  -> "loaded L playing P rate R"
//   connected MS           SoundLayerConnected(MS)     -> "connected N"
//   restart                SoundLayerEnd, then SoundLayerInit (a new thread
//                          of the layer's)                 -> "restart 1|0"
//   quit                   SoundLayerEnd, exit 0
// Usage: sound_driver.exe [APPLICATION_NAME]
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/thread.h"

namespace {

std::vector<unsigned char> images[platform::kMaxSoundSlots];
platform::SoundIdentity identity{"sound_driver", nullptr, nullptr};
int slot = 0;

long long MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Waits until the slot stops playing, woken by the layer: its ms, or -1.
long long WaitForEnd(long long boundMs) {
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t deadline = platform::ThreadClockNs() + boundMs * 1'000'000;
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (platform::SoundPlaying(slot) == 0) return MicrosecondsSince(start) / 1000;
    if (platform::ThreadClockNs() >= deadline) return -1;
    platform::ThreadSleepUntil(deadline, ticket);
  }
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  int value = 0;
  if (command == "slot") {
    in >> value;
    slot = value >= 0 && value < platform::kMaxSoundSlots ? value : 0;
    return "slot " + std::to_string(slot);
  }
  if (command == "load") {
    std::string path;
    long long loopFrames = 0;
    in >> path >> loopFrames;
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char>& image = images[slot];
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return "load " +
           std::to_string(platform::SoundLoad(slot, image.data(), image.size(), loopFrames));
  }
  if (command == "play") {
    in >> value;
    return "play " + std::to_string(platform::SoundPlay(slot, value));
  }
  if (command == "loop") {
    in >> value;
    return "loop " + std::to_string(platform::SoundSetLooping(slot, value));
  }
  if (command == "stop") {
    const auto start = std::chrono::steady_clock::now();
    const int stopped = platform::SoundStop(slot);
    return "stop " + std::to_string(stopped) + " " + std::to_string(MicrosecondsSince(start));
  }
  if (command == "wait") {
    long long boundMs = 0;
    in >> boundMs;
    const long long ms = WaitForEnd(boundMs);
    return ms < 0 ? "playing" : "ended " + std::to_string(ms);
  }
  if (command == "state") {
    return "loaded " + std::to_string(platform::SoundLoaded(slot)) + " playing " +
           std::to_string(platform::SoundPlaying(slot)) + " rate " +
           std::to_string(platform::SoundOutputRate(slot));
  }
  if (command == "connected") {
    in >> value;
    return "connected " + std::to_string(platform::SoundLayerConnected(value));
  }
  if (command == "restart") {
    platform::SoundLayerEnd();
    return "restart " + std::to_string(platform::SoundLayerInit(&identity));
  }
  return "unknown " + command;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) identity.applicationName = argv[1];
  _setmode(_fileno(stdout), _O_BINARY);  // answers end with "\n" alone
  if (platform::SoundLayerInit(&identity) != 1) return 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") break;
    std::cout << Run(line) << std::endl;
  }
  platform::SoundLayerEnd();
  return 0;
}
