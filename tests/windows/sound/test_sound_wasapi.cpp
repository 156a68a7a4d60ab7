// The sound layer's calls and results on WASAPI, under Wine, playing to the
// private PulseAudio (a u8 mono 44100 Hz null sink) that sound_layer.sh
// starts around this program. What reaches the sink is judged by
// sound_sink.sh; here: slots, plays that end, the output's rate, named
// outputs, releases, the closed layer, and calls racing each other.
#include <gtest/gtest.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/base_win32/utf16.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "sound/wav_builder.h"

namespace {

using namespace soundtest;
using platform::SoundFree;
using platform::SoundLoad;
using platform::SoundLoaded;
using platform::SoundPlay;
using platform::SoundPlaying;
using platform::SoundStop;

const Bytes kShort = Wav8(Noise(441, 1));  // 10 ms at 44100 Hz

int Load(int slot, const Bytes& image) { return SoundLoad(slot, image.data(), image.size(), 0); }

// Sleeps until `done` holds, woken by the layer (ThreadWakeAll); false if it
// still does not after `bound` (a bound only there to catch a hang).
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const std::int64_t deadline = platform::ThreadClockNs() + std::chrono::nanoseconds(bound).count();
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (done()) return true;
    if (platform::ThreadClockNs() >= deadline) return false;
    platform::ThreadSleepUntil(std::min(deadline, platform::ThreadClockNs() + 50'000'000), ticket);
  }
}

class SoundLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::SoundLayerInit(), 1);
    ASSERT_EQ(platform::SoundLayerConnected(10'000), 1) << "no output: is the server there?";
  }
  void TearDown() override { platform::SoundLayerEnd(); }
};

// Every operation on `slot` gives 0 and changes nothing.
void ExpectInert(int slot) {
  SCOPED_TRACE(slot);
  EXPECT_EQ(Load(slot, kShort), 0);
  EXPECT_EQ(SoundPlay(slot, 1), 0);
  EXPECT_EQ(SoundStop(slot), 0);
  EXPECT_EQ(SoundFree(slot), 0);
  EXPECT_EQ(SoundLoaded(slot), 0);
  EXPECT_EQ(SoundPlaying(slot), 0);
  EXPECT_EQ(platform::SoundSetLooping(slot, 1), 0);
  EXPECT_EQ(platform::SoundOutputRate(slot), 0);
}

TEST_F(SoundLayer, BadSlotNumbersGiveZero) {
  for (int slot : {-1, platform::kMaxSoundSlots, INT_MIN, INT_MAX}) ExpectInert(slot);
}

TEST_F(SoundLayer, EmptySlotGivesZero) {
  EXPECT_EQ(SoundPlay(2, 0), 0);
  EXPECT_EQ(SoundStop(2), 0);
  EXPECT_EQ(SoundFree(2), 0);
  EXPECT_EQ(SoundLoaded(2), 0);
  EXPECT_EQ(SoundPlaying(2), 0);
}

TEST_F(SoundLayer, RefusedImageLeavesTheSlotAsItWas) {
  ASSERT_EQ(Load(0, kShort), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  EXPECT_EQ(Load(0, MakeWav(Format(3, 1, 44100, 32), Bytes(64, 0))), 0);
  EXPECT_EQ(SoundLoad(0, nullptr, 100, 0), 0);
  EXPECT_EQ(SoundLoaded(0), 1);
  EXPECT_EQ(SoundPlaying(0), 1) << "a refused load silenced the slot";
}

TEST_F(SoundLayer, SlotsAreIndependent) {
  ASSERT_EQ(Load(0, kShort), 1);
  ASSERT_EQ(Load(1, kShort), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  ASSERT_EQ(SoundPlay(1, 1), 1);
  EXPECT_EQ(SoundStop(1), 1);
  EXPECT_EQ(SoundPlaying(0), 1);
  EXPECT_EQ(SoundPlaying(1), 0);
  EXPECT_EQ(SoundFree(0), 1);
  EXPECT_EQ(SoundLoaded(0), 0);
  EXPECT_EQ(SoundLoaded(1), 1);
}

// A play once ends by itself once played out, and the waiter is woken; the
// sound stays loaded and plays again.
TEST_F(SoundLayer, PlayOnceEndsAndCanBePlayedAgain) {
  ASSERT_EQ(Load(0, kShort), 1);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(SoundPlay(0, 0), 1);
    EXPECT_EQ(SoundPlaying(0), 1);
    ASSERT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; })) << "pass " << pass;
    EXPECT_EQ(SoundLoaded(0), 1);
  }
}

// A loop plays on until stopped: it does not end as a once play would.
TEST_F(SoundLayer, LoopPlaysOnUntilStopped) {
  ASSERT_EQ(Load(0, kShort), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  EXPECT_FALSE(WaitUntil([] { return SoundPlaying(0) == 0; }, std::chrono::milliseconds(1500)));
  EXPECT_EQ(SoundStop(0), 1);
  EXPECT_EQ(SoundPlaying(0), 0);
}

TEST_F(SoundLayer, EmptySoundEndsAtOnce) {
  const Bytes empty = Wav8({});
  ASSERT_EQ(Load(0, empty), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  EXPECT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
}

// The output's rate (the sink's), not the sound's, once a stream runs; kept
// after the play ends.
TEST_F(SoundLayer, ReportsTheOutputsRate) {
  const Bytes image = Wav8(Noise(441, 4), 22050);
  ASSERT_EQ(Load(0, image), 1);
  EXPECT_EQ(platform::SoundOutputRate(0), 0) << "no stream yet";
  ASSERT_EQ(SoundPlay(0, 0), 1);
  ASSERT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
  EXPECT_EQ(platform::SoundOutputRate(0), 44100);
  EXPECT_EQ(SoundFree(0), 1);
  EXPECT_EQ(platform::SoundOutputRate(0), 44100) << "kept after the slot empties";
}

// The default output's friendly name, read from the system here.
std::string DefaultOutputName() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const CLSID enumeratorClass{
      0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
  const PROPERTYKEY friendlyName{
      {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  IPropertyStore* store = nullptr;
  std::string name;
  if (SUCCEEDED(CoCreateInstance(enumeratorClass, nullptr, CLSCTX_ALL,
                                 __uuidof(IMMDeviceEnumerator),
                                 reinterpret_cast<void**>(&devices))) &&
      SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
      SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(store->GetValue(friendlyName, &value)) && value.vt == VT_LPWSTR) {
      name = platform::Utf8FromUtf16(value.pwszVal);
    }
    PropVariantClear(&value);
  }
  if (store != nullptr) store->Release();
  if (device != nullptr) device->Release();
  if (devices != nullptr) devices->Release();
  CoUninitialize();
  return name;
}

// An output named by its friendly name plays; a name no output has loses
// the sound with one line saying so.
TEST_F(SoundLayer, PlaysOnANamedOutputAndSaysWhenThereIsNone) {
  const std::string name = DefaultOutputName();
  ASSERT_FALSE(name.empty());
  platform::SoundSource source;
  source.image = kShort.data();
  source.bytes = kShort.size();
  source.device = name.c_str();
  ASSERT_EQ(platform::SoundLoadOwned(0, source), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  ASSERT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
  EXPECT_EQ(SoundLoaded(0), 1) << "the named output " << name << " did not play";
  EXPECT_EQ(platform::SoundOutputRate(0), 44100);

  // As Windows compares names: in any case.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, name) << "the name has no letter to change";
  source.device = upper.c_str();
  ASSERT_EQ(platform::SoundLoadOwned(0, source), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  ASSERT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
  EXPECT_EQ(SoundLoaded(0), 1) << "the output named " << upper << " did not play";

  source.device = "no such output";
  ASSERT_EQ(platform::SoundLoadOwned(0, source), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(SoundPlay(0, 0), 1);
  const bool lost = WaitUntil([] { return SoundLoaded(0) == 0; });
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lost) << "the play on an unknown output went on";
  EXPECT_EQ(said, "pulsegen: sound: the system has no output named 'no such output'\n");
}

// The outputs a user may name: the default one among them, by the friendly
// name the system gives it, with an id that plays too.
TEST_F(SoundLayer, ListsTheDefaultOutputByNameAndId) {
  const std::string name = DefaultOutputName();
  ASSERT_FALSE(name.empty());
  std::vector<platform::SoundOutputName> outputs;
  std::string error;
  ASSERT_TRUE(platform::SoundListOutputs(&outputs, &error)) << error;
  EXPECT_EQ(error, "");
  const auto found = std::find_if(outputs.begin(), outputs.end(),
                                  [&](const auto& output) { return output.name == name; });
  ASSERT_NE(found, outputs.end()) << "no " << name << " among " << outputs.size() << " outputs";
  ASSERT_FALSE(found->description.empty());
  platform::SoundSource source;
  source.image = kShort.data();
  source.bytes = kShort.size();
  source.device = found->description.c_str();
  ASSERT_EQ(platform::SoundLoadOwned(0, source), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  ASSERT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
  EXPECT_EQ(SoundLoaded(0), 1) << "the output with id " << found->description << " did not play";
}

// The layer calls release once, when it no longer reads the image: at a
// replacing load, a free, and the layer's end; never for a refused load.
TEST_F(SoundLayer, ReleasesEachImageOnce) {
  std::atomic<int> released[3] = {0, 0, 0};
  const auto load = [&](int which) {
    platform::SoundSource source;
    source.image = kShort.data();
    source.bytes = kShort.size();
    source.release = [](void* context) { ++*static_cast<std::atomic<int>*>(context); };
    source.releaseContext = &released[which];
    return platform::SoundLoadOwned(0, source);
  };
  ASSERT_EQ(load(0), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  ASSERT_EQ(load(1), 1);
  EXPECT_EQ(released[0].load(), 1) << "replaced";
  EXPECT_EQ(SoundFree(0), 1);
  EXPECT_EQ(released[1].load(), 1) << "freed";
  ASSERT_EQ(load(2), 1);
  ASSERT_EQ(SoundPlay(0, 1), 1);
  platform::SoundLayerEnd();
  EXPECT_EQ(released[2].load(), 1) << "the layer ended";
  EXPECT_EQ(released[0].load() + released[1].load(), 2) << "released twice";
}

TEST_F(SoundLayer, EveryCallGivesZeroAfterEndUntilInitAgain) {
  ASSERT_EQ(Load(0, kShort), 1);
  platform::SoundLayerEnd();
  platform::SoundLayerEnd();  // twice is safe
  ExpectInert(0);
  EXPECT_EQ(platform::SoundLayerConnected(0), 0);
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  EXPECT_EQ(SoundLoaded(0), 0) << "the end freed it";
  ASSERT_EQ(Load(0, kShort), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
}

TEST_F(SoundLayer, InitAgainKeepsSounds) {
  ASSERT_EQ(Load(0, kShort), 1);
  EXPECT_EQ(platform::SoundLayerInit(), 1);
  EXPECT_EQ(SoundLoaded(0), 1);
}

// Loads, plays, stops and frees from four threads at once, with the layer's
// own thread opening and closing streams meanwhile: no crash, no hang, and
// the layer still plays afterwards.
TEST_F(SoundLayer, CallsOnManyThreadsAreSafe) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const int slot = (t + i) % 2;
        Load(slot, kShort);
        SoundPlay(slot, i % 2);
        platform::SoundSetLooping(slot, i % 3 == 0 ? 0 : 1);
        if (i % 5 == 0) SoundStop(slot);
        if (i % 7 == 0) SoundFree(slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(Load(0, kShort), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return SoundPlaying(0) == 0; }));
  EXPECT_EQ(SoundLoaded(0), 1);
}

}  // namespace
