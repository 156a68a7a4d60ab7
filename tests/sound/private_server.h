// A private PulseAudio for the sound layer's tests: its own folder (runtime,
// home, socket), one pipe sink as the default sink, paced by the system
// clock, which writes what it plays to a FIFO: no sound card needed, and the
// recording is exactly the sink's output. (A null sink's monitor would lose
// the first milliseconds of a new stream: the sink rewinds what it had
// rendered ahead, and the monitor has already handed that out.)
// PULSE_SERVER points the process at it while it runs. Ended by its PID
// only, never by name.
//
// Threads: the test's main thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soundtest {

struct SinkSpec {
  std::string format = "u8";  // as module-pipe-sink takes it: u8, s16le, ...
  int channels = 1;
  int rate = 44100;  // Hz
};

class PrivateServer {
 public:
  PrivateServer() = default;
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() { Stop(); }

  // Starts the server with a null sink of `sink` and sets PULSE_SERVER.
  // "" once it answers, else why not.
  std::string Start(const SinkSpec& sink);
  // Ends it (a stopped one is continued first) and waits for it. Safe twice.
  void Stop();
  // Adds a pipe sink `name` of `sink`, written to the FIFO `name`.fifo in
  // the server's folder, and keeps every sink running while idle (no
  // suspend), so that each FIFO carries the sink's clock, silence included.
  // "" once it is there, else why not.
  std::string AddSink(const std::string& name, const SinkSpec& sink);
  // SIGSTOP / SIGCONT: a server that accepts nothing and answers nothing.
  void Freeze();
  void Thaw();
  bool Running() const { return pid_ > 0; }
  const SinkSpec& Sink() const { return sink_; }
  const std::string& Folder() const { return dir_; }

 private:
  SinkSpec sink_;
  std::string dir_;
  pid_t pid_ = -1;
};

// The sink's output, read from its FIFO into a file in the server's folder.
class MonitorRecorder {
 public:
  MonitorRecorder() = default;
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;
  ~MonitorRecorder() { Stop(); }

  // "" once the recorder has received its first bytes (the sink must be
  // playing something), else why not. `fifo`: a sink added by AddSink.
  std::string Start(const PrivateServer& server, const std::string& fifo = "sink.fifo");
  // Bytes recorded so far, and what they are.
  std::size_t Bytes() const;
  std::vector<std::uint8_t> SoFar() const;
  // Ends the recorder and gives the bytes recorded. Safe twice (then empty).
  std::vector<std::uint8_t> Stop();

 private:
  std::string file_;
  pid_t pid_ = -1;
};

// Runs `argv` with its output to /dev/null; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& argv);

// Runs a shell command and gives its standard output.
std::string Output(const std::string& command);

// Polls `done` every millisecond until it holds; false if it still does not
// after `bound` (a bound only there to catch a hang).
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace soundtest
