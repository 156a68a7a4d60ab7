// The WASAPI backend's failures as a user reads them: words they can act
// on, with the code in brackets, never a bare code.
#include <audioclient.h>
#include <gtest/gtest.h>
#include <mmdeviceapi.h>

#include <string>

#include "platform/sound_wasapi/endpoint.h"

namespace {

TEST(WasapiWords, CommonFailuresReadAsWords) {
  const struct {
    HRESULT result;
    const char* expected;
  } cases[] = {
      {static_cast<HRESULT>(0x88890004),
       "the output was removed, disabled or changed (0x88890004)"},
      {static_cast<HRESULT>(0x8889000A),
       "another program is using the output exclusively (0x8889000A)"},
      {static_cast<HRESULT>(0x8889000E),
       "another program is using the output exclusively (0x8889000E)"},
      {static_cast<HRESULT>(0x8889000F),
       "the output's driver could not make a stream (0x8889000F)"},
      {static_cast<HRESULT>(0x88890008),
       "the output takes neither 16-bit nor float samples at its own rate (0x88890008)"},
      {static_cast<HRESULT>(0x88890010), "the Windows Audio service is not running (0x88890010)"},
      {static_cast<HRESULT>(0x80070490), "the output was not found (0x80070490)"},
      {static_cast<HRESULT>(0x80070005), "access to the output was denied (0x80070005)"},
      {static_cast<HRESULT>(0x8007000E), "out of memory (0x8007000E)"},
      // An unspecified failure still says whose it was.
      {static_cast<HRESULT>(0x80004005), "the audio system failed (0x80004005)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::wasapi::Words(c.result), c.expected);
  }
}

TEST(WasapiWords, PlayFailuresNameWhatFailed) {
  EXPECT_EQ(platform::wasapi::PlayFailure(static_cast<HRESULT>(0x80004005)),
            "the sound output failed: the audio system failed (0x80004005)");
}

}  // namespace
