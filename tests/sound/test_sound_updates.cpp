// The update size the sound layer asks OpenAL Soft for: short updates when no
// configuration sets one, the user's own when a configuration does. OpenAL
// reads its configuration once per process, so CTest runs this binary once
// per case, with the case's HOME, the latency it expects (ms) in
// EXPECTED_LATENCY_MS, and in EXPECTED_REQUEST whether the program's own
// request (a memory file named by ALSOFT_CONF, set up before main) is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "platform/sound.h"
#include "wav_builder.h"

namespace {

using namespace soundtest;

TEST(SoundUpdates, DeviceLatencyIsTheExpectedOne) {
  const char* expected = std::getenv("EXPECTED_LATENCY_MS");
  ASSERT_NE(expected, nullptr);
  const char* request = std::getenv("EXPECTED_REQUEST");
  ASSERT_NE(request, nullptr);
  const char* conf = std::getenv("ALSOFT_CONF");
  if (std::string(request) == "1") {
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(std::string(conf).rfind("/proc/self/fd/", 0), 0u) << conf;
  } else {
    EXPECT_EQ(conf, nullptr) << "a user's own configuration must rule";
  }
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  const Bytes image = Wav8(Noise(441, 1));
  ASSERT_EQ(platform::SoundLoad(0, image.data(), image.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 1), 1);
  double offset = 0.0;
  double latency = 0.0;
  ASSERT_TRUE(WaitUntil([&] { return platform::SoundPosition(0, &offset, &latency) == 1; }));
  EXPECT_NEAR(latency * 1000.0, std::atof(expected), 0.5);
  platform::SoundLayerEnd();
}

}  // namespace
