// The WAV parser of the Windows sound backend, on images built by hand
// (tests/sound/wav_builder.h) with fixed expected values: which images are
// taken, where their samples lie, and the 16-bit values wider samples
// become.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sound.h"
#include "platform/sound/wav.h"
#include "sound/wav_builder.h"

namespace {

using namespace soundtest;

// Passes the layer's own rate limits, so images are judged as a load would judge them; on refusal
// the parser's reason is handed back through `why`.
std::optional<platform::WavSamples> Read(const Bytes& image, const char** why = nullptr) {
  const char* reason = "";
  auto samples = platform::ReadWavSamples(image.data(), image.size(), platform::kMinSoundRate,
                                          platform::kMaxSoundRate, &reason);
  if (why != nullptr) *why = reason;
  return samples;
}

// Writes `value` little-endian, low byte first: 40 becomes 40, 0, 0, 0.
void Append32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A chunk `id` of `body` inserted right after "WAVE", with the RIFF size
// left as it was (readers do not need it).
Bytes WithChunkFirst(Bytes image, const char* id, const Bytes& body) {
  // The chunk is its four-letter id, its body size, the body, and a pad byte when the size is odd;
  // a 5-byte body thus adds 4 + 4 + 5 + 1 = 14 bytes, while its size field still says 5. Offset 12
  // is just past "RIFF", the RIFF size and "WAVE".
  Bytes chunk(id, id + 4);
  Append32(chunk, static_cast<std::uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) chunk.push_back(0);  // the pad byte
  image.insert(image.begin() + 12, chunk.begin(), chunk.end());
  return image;
}

// An extensible fmt chunk (40 bytes) of 16-bit mono at 44100 Hz with the
// given sub-format's leading tag, then a data chunk of `data`.
Bytes Extensible(std::uint8_t subformatTag, const Bytes& data) {
  // The header is 12 bytes of RIFF and WAVE, 8 of fmt chunk header, 40 of fmt body and 8 of data
  // chunk header, so samples start at 68.
  Bytes out{
      'R', 'I', 'F', 'F', 0,  0,    0,    0,    'W', 'A',  'V',  'E', 'f',  'm',  't',
      ' ', 40,  0,   0,   0,  0xFE, 0xFF, 1,    0,   0x44, 0xAC, 0,   0,    0x88, 0x58,
      1,   0,   2,   0,   16, 0,    22,   0,    16,  0,    4,    0,   0,    0,    subformatTag,
      0,   0,   0,   0,   0,  0x10, 0,    0x80, 0,   0,    0xAA, 0,   0x38, 0x9B, 0x71,
      'd', 'a', 't', 'a'};
  Append32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// What one accepted image must parse to.
struct Taken {
  const char* name;
  Bytes image;
  int rate, channels;
  bool eightBit;
  std::int64_t frames;
  std::size_t offset;  // of the first sample
};

std::vector<Taken> TakenCases() {
  const Bytes noise = Noise(441, 1);
  WavFormat short16 = Format(1, 1, 22050, 8);
  // Without the extra-size field the fmt chunk is 16 bytes instead of 18, so samples start at 44
  // rather than 46.
  short16.extraSizeField = false;
  // Frames are bytes present divided by channels times bytes per sample, with a partial frame
  // dropped: 441 bytes of 8-bit stereo give 220, 3 bytes of 16-bit mono give 1, and 12 bytes of
  // 24-bit stereo give 2. When the header claims 1 << 30 data bytes, only the 441 that are present
  // count.
  return {
      {"Mono8", Wav8(noise), 44100, 1, true, 441, 46},
      {"Stereo8", MakeWav(Format(1, 2, 48000, 8), noise), 48000, 2, true, 220, 46},
      {"SixteenByteFmtChunk", MakeWav(short16, noise), 22050, 1, true, 441, 44},
      {"LowestRate", Wav8(noise, 1), 1, 1, true, 441, 46},
      {"HighestRate", Wav8(noise, 384000), 384000, 1, true, 441, 46},
      {"NoSamples", Wav8({}), 44100, 1, true, 0, 46},
      {"HeaderClaimsMoreThanPresent", MakeWav(Format(1, 1, 44100, 8), noise, 1u << 30), 44100, 1,
       true, 441, 46},
      {"OddChunkBeforeFmt", WithChunkFirst(Wav8(noise), "LIST", Bytes(5, 'x')), 44100, 1, true, 441,
       46 + 14},
      {"Mono16OddByteCount", MakeWav(Format(1, 1, 44100, 16), Bytes(3, 0)), 44100, 1, false, 1, 46},
      {"Stereo24", MakeWav(Format(1, 2, 44100, 24), Bytes(12, 0)), 44100, 2, false, 2, 46},
      {"ExtensiblePcm16", Extensible(1, Bytes(8, 0)), 44100, 1, false, 4, 68},
  };
}

class WavTaken : public ::testing::TestWithParam<Taken> {};

TEST_P(WavTaken, GivesItsFormatAndWhereItsSamplesLie) {
  const Taken& c = GetParam();
  const auto samples = Read(c.image);
  ASSERT_TRUE(samples.has_value());
  EXPECT_EQ(samples->rate, c.rate);
  EXPECT_EQ(samples->channels, c.channels);
  EXPECT_EQ(samples->eightBit, c.eightBit);
  EXPECT_EQ(samples->frames, c.frames);
  EXPECT_EQ(samples->offset, c.offset);
  // Only 8-bit samples are expected to point into the caller's image itself.
  if (c.eightBit) {
    EXPECT_EQ(samples->data, c.image.data() + c.offset) << "8-bit samples play in place";
  }
}

// Each case is named by its `name` field, so a failure reports which image broke.
INSTANTIATE_TEST_SUITE_P(Images, WavTaken, ::testing::ValuesIn(TakenCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct Refused {
  const char* name;
  Bytes image;
  const char* why;
};

std::vector<Refused> RefusedCases() {
  const Bytes noise = Noise(441, 2);
  const char* notWav = "the image is not a readable WAV file";
  const char* notPcm = "the image is not integer PCM in a WAV file";
  const char* rate = "the image's sample rate is outside 1..384000 Hz";
  const char* channels = "the image has neither 1 nor 2 channels";
  Bytes cut = Wav8(noise);
  // Thirty bytes ends the image inside the fmt chunk.
  cut.resize(30);
  Bytes fmtPastEnd = Wav8(noise);
  // The fmt chunk's header promises 18 bytes starting at 20, but the image now stops at 36.
  fmtPastEnd.resize(36);
  Bytes dataFirst = Wav8(noise);
  // Bytes 12 to 38 are the fmt chunk's 8-byte header and 18-byte body.
  dataFirst.erase(dataFirst.begin() + 12, dataFirst.begin() + 38);  // no fmt chunk at all
  Bytes hugeChunk = WithChunkFirst(Wav8(noise), "junk", {});
  // Bytes 16 to 19 are the size field of the empty "junk" chunk just inserted at 12.
  hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = hugeChunk[19] = 0xFF;  // its size: 4 GiB
  return {
      {"Garbage", Noise(300, 3), notWav},
      {"HeaderCutShort", cut, notWav},
      {"FmtChunkPastTheEnd", fmtPastEnd, notWav},
      {"DataWithoutFmt", dataFirst, notWav},
      {"ChunkSizePastTheEnd", hugeChunk, notWav},
      {"RiffWithoutWave", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, notWav},
      {"FloatingPoint", MakeWav(Format(3, 1, 44100, 32), Bytes(1764, 0)), notPcm},
      {"ExtensibleFloat", Extensible(3, Bytes(8, 0)), notPcm},
      {"TwelveBitSamples", MakeWav(Format(1, 1, 44100, 12), Bytes(8, 0)), notPcm},
      {"RateZero", Wav8(noise, 0), rate},
      {"RateAboveHighest", Wav8(noise, 384001), rate},
      {"NoChannels", MakeWav(Format(1, 0, 44100, 8), noise), channels},
      {"ThreeChannels", MakeWav(Format(1, 3, 44100, 8), noise), channels},
  };
}

class WavRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(WavRefused, SaysWhy) {
  const Refused& c = GetParam();
  const char* why = "";
  EXPECT_FALSE(Read(c.image, &why).has_value());
  EXPECT_STREQ(why, c.why);
}

INSTANTIATE_TEST_SUITE_P(Images, WavRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Wav, RefusesNoImage) {
  const char* why = "";
  const Bytes image = Wav8(Noise(10, 4));
  // A null image is refused even with a nonzero size; the rate bounds 1 and 384000 match those the
  // refusal messages name.
  EXPECT_FALSE(platform::ReadWavSamples(nullptr, image.size(), 1, 384000, &why).has_value());
  EXPECT_STREQ(why, "no image to load");
  // A zero size is refused as well; the reason it gives is not checked here.
  EXPECT_FALSE(platform::ReadWavSamples(image.data(), 0, 1, 384000, &why).has_value());
}

// Wider samples keep their top 16 bits: 254, 1 and 128 written at 16, 24
// and 32 bits come back as +32256, -32512 and 0, and the lowest value of
// each width as -32768.
TEST(Wav, WiderSamplesBecomeTheirTop16Bits) {
  for (int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    Bytes data = Widen({254, 1, 128, 0}, bits);
    const auto samples = Read(MakeWav(Format(1, 1, 44100, bits), data));
    ASSERT_TRUE(samples.has_value());
    ASSERT_EQ(samples->frames, 4);
    const std::vector<std::int16_t> want{32256, -32512, 0, -32768};
    std::vector<std::int16_t> got(4);
    // Four 16-bit values are 8 bytes; memcpy reads them without needing the pointer to be aligned
    // for std::int16_t.
    std::memcpy(got.data(), samples->data, 8);
    EXPECT_EQ(got, want);
  }
}

TEST(Wav, StereoSamplesStayInterleaved) {
  // Two stereo frames: the first is left 254 and right 1, the second the reverse, and each pair
  // must keep that left-right order after widening.
  const auto samples = Read(MakeWav(Format(1, 2, 44100, 16), Widen({254, 1, 1, 254}, 16)));
  ASSERT_TRUE(samples.has_value());
  ASSERT_EQ(samples->frames, 2);
  std::vector<std::int16_t> got(4);
  std::memcpy(got.data(), samples->data, 8);
  EXPECT_EQ(got, (std::vector<std::int16_t>{32256, -32512, -32512, 32256}));
}

}  // namespace
