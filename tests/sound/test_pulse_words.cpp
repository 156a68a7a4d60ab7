// The libpulse backend's failures as a user reads them: what is wrong and
// what to look at, with the library's own text in brackets.
#include <gtest/gtest.h>
#include <pulse/error.h>

#include "platform/sound/pulse_layer.h"

namespace {

TEST(PulseWords, CommonFailuresReadAsWords) {
  const struct {
    int error;
    const char* expected;
  } cases[] = {
      {PA_ERR_CONNECTIONREFUSED, "none is running for this user (Connection refused)"},
      {PA_ERR_CONNECTIONTERMINATED, "it stopped or restarted (Connection terminated)"},
      {PA_ERR_NOENTITY, "the output it played on is gone (No such entity)"},
      {PA_ERR_ACCESS, "the sound server denied access (Access denied)"},
      {PA_ERR_KILLED, "the stream was ended by the sound server or a mixer (Entity killed)"},
      // One the user meets seldom keeps the library's text alone.
      {PA_ERR_INVALID, "Invalid argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::pulse::Words(c.error), c.expected);
}

}  // namespace
