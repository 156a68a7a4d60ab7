// Fuzz target: the sound layer's load. Arbitrary bytes are handed to sound
// slot 0 as a WAV image; the plays go to the sound server if there is one,
// and are lost at once if not (the parsing is what is fuzzed). A
// load succeeds or fails cleanly; a loaded sound is played, looped, stopped
// and freed (before the image goes). It must never crash, leak or read
// outside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SoundLayerInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy in a block of its own, so a read past the image is caught.
  const std::vector<std::uint8_t> image(data, data + size);
  const long long loopFrames = size > 0 ? static_cast<long long>(data[0]) * 7 - 100 : 0;
  if (platform::SoundLoad(0, image.empty() ? nullptr : image.data(), image.size(), loopFrames)) {
    platform::SoundPlay(0, 1);
    platform::SoundSetLooping(0, 0);
    platform::SoundStop(0);
    platform::SoundFree(0);
  } else if (platform::SoundLoaded(0)) {
    std::abort();  // a failed load into an empty slot left something there
  }
  return 0;
}
