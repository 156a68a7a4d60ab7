// The sound layer when the server is missing, refuses, dies or freezes:
// one line of reason on standard error, sounds lost rather than shown as
// playing, the next load reaching a server that came back, and no call that
// waits for a stopped (SIGSTOP) server. Each test starts its own private
// PulseAudio, or points the layer at none.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sound.h"
#include "platform/thread.h"
#include "private_server.h"
#include "wav_builder.h"

namespace {

using namespace soundtest;
using Clock = std::chrono::steady_clock;

const Bytes kSecond = Wav8(Noise(44100, 7));

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class SoundFailures : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SoundLayerEnd();
    server_.Stop();
  }
  PrivateServer server_;
};

TEST_F(SoundFailures, NoServerSaysWhyOnceAndLosesThePlay) {
  setenv("PULSE_SERVER", "unix:/nonexistent/pulsegen-no-server", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  EXPECT_EQ(platform::SoundLayerConnected(10'000), 0);
  // The load itself succeeds (it tries the server again). That try fails on
  // the layer's thread, before the play or after it: the play then finds the
  // slot lost already (0) or is lost with it. Either way the same reason is
  // not printed again.
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  const int played = platform::SoundPlay(0, 1);
  EXPECT_TRUE(played == 0 || played == 1) << played;
  EXPECT_TRUE(WaitUntil([] { return platform::SoundLoaded(0) == 0; }));
  EXPECT_EQ(platform::SoundPlaying(0), 0);
  platform::SoundLayerEnd();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(err.rfind("pulsegen: sound: no sound server: ", 0), 0u) << err;
}

TEST_F(SoundFailures, BadImageSaysWhyOnce) {
  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  ASSERT_EQ(platform::SoundLayerConnected(10'000), 1);
  const Bytes garbage = Noise(300, 3);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::SoundLoad(0, garbage.data(), garbage.size(), 0), 0);
  EXPECT_EQ(platform::SoundLoad(0, garbage.data(), garbage.size(), 0), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "pulsegen: sound: cannot load the sound: the image is not a readable WAV file\n");
}

// The server dies while a loop plays: the slot empties, a sleeping thread is
// woken, one line says so; a server started later plays the next sound.
TEST_F(SoundFailures, ServerKilledMidLoopLosesTheSoundAndTheNextLoadReconnects) {
  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 1), 1);
  ASSERT_TRUE(WaitUntil([] { return platform::SoundOutputRate(0) != 0; })) << "never played";

  // The ticket is taken before the server goes, so the wake counts however
  // late the sleeper's thread runs (on a busy machine it may first run after
  // the wake).
  std::atomic<bool> woken{false};
  const std::uint64_t ticket = platform::ThreadWakeTicket();
  std::thread sleeper([&woken, ticket] {
    platform::ThreadSleepUntil(platform::ThreadClockNs() + 60'000'000'000, ticket);
    woken = true;
  });
  ::testing::internal::CaptureStderr();
  server_.Stop();
  EXPECT_TRUE(WaitUntil([] { return platform::SoundLoaded(0) == 0; }));
  EXPECT_EQ(platform::SoundPlaying(0), 0);
  EXPECT_TRUE(WaitUntil([&] { return woken.load(); })) << "the sleeper was not woken";
  sleeper.join();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(err.rfind("pulsegen: sound: lost the sound server: ", 0), 0u) << err;

  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return platform::SoundLayerConnected(0) == 1; }));
  EXPECT_TRUE(WaitUntil([] { return platform::SoundPlaying(0) == 0; }));
  EXPECT_EQ(platform::SoundLoaded(0), 1) << "played out, not lost";
}

// A server that accepts the connection and never answers: a listening
// socket whose connections are taken and left unanswered.
class SilentServer {
 public:
  SilentServer() {
    char folder[] = "/tmp/pulsegen-silent-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder_ + "/native";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0) {
      return;
    }
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    ready_ = true;
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
    if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
  }
  bool Ready() const { return ready_; }

 private:
  std::string folder_;
  int fd_ = -1;
  bool ready_ = false;
};

// The layer bounds the server's first answer itself (2 s), far below
// libpulse's 30 s: a server that never answers loses the play with one line
// that says so, and the next load tries again.
TEST_F(SoundFailures, ServerThatNeverAnswersIsGivenUp) {
  SilentServer silent;
  ASSERT_TRUE(silent.Ready());
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  EXPECT_EQ(platform::SoundLayerConnected(0), -1) << "answered?";
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 1), 1);
  const auto start = Clock::now();
  EXPECT_TRUE(WaitUntil([] { return platform::SoundLoaded(0) == 0; }));
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(platform::SoundLayerConnected(0), 0);
  // The next load connects anew, and is given up in its turn.
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  EXPECT_EQ(platform::SoundLayerConnected(0), -1) << "a new connection is being made";
  platform::SoundLayerEnd();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "pulsegen: sound: the sound server does not answer\n");
  std::printf("given up after %.2f s\n", s);
}

// The server stops (SIGSTOP) before a play reaches it and goes on after the
// layer's bound: the play is lost then, and nothing of it outlives that on
// the server: no stream is left there, and nothing sounds.
TEST_F(SoundFailures, StallLongerThanTheBoundLeavesNothingBehind) {
  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  ASSERT_EQ(platform::SoundLayerConnected(10'000), 1);
  server_.Freeze();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return platform::SoundLoaded(0) == 0; }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "pulsegen: sound: the sound server does not answer\n");
  server_.Thaw();
  // What the server made of the play once awake goes with the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(WaitUntil([] { return Output("pactl list short sink-inputs 2>/dev/null").empty(); }))
      << Output("pactl list sink-inputs 2>&1");
  EXPECT_EQ(Output("pactl list short sink-inputs 2>/dev/null"), "") << "a stream came back";
  // The next play connects again and plays.
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return platform::SoundOutputRate(0) != 0; }));
  EXPECT_EQ(platform::SoundLoaded(0), 1);
}

// Milliseconds `call` took; the slowest so far is kept in *slowest.
template <typename Call>
double Ms(double* slowest, Call call) {
  const auto start = Clock::now();
  call();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  *slowest = std::max(*slowest, ms);
  return ms;
}

// A stopped server answers nothing: no call may wait for it, since a wait
// for it lasts as long as it stays stopped. The window's thread can afford
// 100 ms, and the calls take about a millisecond at most; the bound here is
// ten times 100 ms, so that it catches any wait for the server but never a
// busy machine's scheduling. The slowest call is printed.
TEST_F(SoundFailures, FrozenServerHoldsUpNoCall) {
  constexpr double kBoundMs = 1000.0;
  double slowest = 0;
  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  ASSERT_EQ(platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0), 1);
  ASSERT_EQ(platform::SoundPlay(0, 1), 1);
  ASSERT_TRUE(WaitUntil([] { return platform::SoundOutputRate(0) != 0; }));
  server_.Freeze();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(Ms(&slowest, [] { platform::SoundSetLooping(0, 0); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundStop(0); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundPlay(0, 1); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundFree(0); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundLoad(1, kSecond.data(), kSecond.size(), 0); }),
            kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundPlay(1, 1); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundPlaying(1); }), kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundLayerEnd(); }), kBoundMs);
  // Started while the server is stopped: the connection cannot settle.
  EXPECT_LT(Ms(&slowest, [] { platform::SoundLayerInit(); }), kBoundMs);
  EXPECT_EQ(platform::SoundLayerConnected(50), -1);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundLoad(0, kSecond.data(), kSecond.size(), 0); }),
            kBoundMs);
  EXPECT_LT(Ms(&slowest, [] { platform::SoundPlay(0, 0); }), kBoundMs);
  EXPECT_EQ(platform::SoundPlaying(0), 1) << "waiting for the connection";
  EXPECT_LT(Ms(&slowest, [] { platform::SoundLayerEnd(); }), kBoundMs);
  server_.Thaw();
  std::printf("slowest call with the server stopped: %.3f ms\n", slowest);
}

// The image is the layer's from a successful load until it says so: released
// once when freed, replaced, lost or at the end, never on a failed load.
struct Release {
  static void Count(void* context) { ++*static_cast<std::atomic<int>*>(context); }
};

TEST_F(SoundFailures, ReleasesAnOwnedImageOnceWhenDoneWithIt) {
  ASSERT_EQ(server_.Start(SinkSpec{}), "");
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  std::atomic<int> a{0}, b{0}, c{0}, d{0};
  const auto owned = [](std::atomic<int>* counter, const Bytes& image) {
    platform::SoundSource source;
    source.image = image.data();
    source.bytes = image.size();
    source.release = Release::Count;
    source.releaseContext = counter;
    return source;
  };
  const Bytes garbage = Noise(100, 1);
  EXPECT_EQ(platform::SoundLoadOwned(0, owned(&d, garbage)), 0);
  ASSERT_EQ(platform::SoundLoadOwned(0, owned(&a, kSecond)), 1);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  EXPECT_EQ(a.load(), 0) << "released while still in use";
  ASSERT_EQ(platform::SoundLoadOwned(0, owned(&b, kSecond)), 1);  // replaces a
  EXPECT_EQ(a.load(), 1);
  ASSERT_EQ(platform::SoundFree(0), 1);
  EXPECT_EQ(b.load(), 1);
  ASSERT_EQ(platform::SoundLoadOwned(1, owned(&c, kSecond)), 1);
  ASSERT_EQ(platform::SoundPlay(1, 1), 1);
  platform::SoundLayerEnd();
  EXPECT_EQ(c.load(), 1);
  platform::SoundLayerEnd();
  EXPECT_EQ(a.load() + b.load() + c.load(), 3) << "released twice";
  EXPECT_EQ(d.load(), 0) << "a failed load is never released";
}

}  // namespace
