/*
 * Runs a private PulseAudio server and records its pipe sinks for tests, starting each child
 * through posix_spawnp with its output redirected. PrivateServer::Start writes a config into a
 * fresh temporary folder and spawns pulseaudio with HOME and runtime paths inside it. It then
 * points PULSE_SERVER at that server and polls `pactl info` until it answers. MonitorRecorder
 * hands a sink's FIFO to `cat` as standard input, and Bytes and SoFar read the growing .raw file.
 * Both Stop methods end their child by PID and reap it.
 */
#include "private_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

// Read by Spawn so each child starts from this process's current environment.
extern char** environ;

namespace soundtest {
namespace {

// Starts `argv` with the environment plus `extra`, output to `outFile`
// ("" for /dev/null), input from `inFd` (-1: the caller's); its PID, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
            const std::string& outFile, int inFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  // args and envp only point into argv and env, so those must outlive the posix_spawnp call.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = outFile.empty() ? "/dev/null" : outFile;
  // O_TRUNC makes a new recording overwrite an earlier file of the same name.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The dup2 happens in the child, so the caller still owns inFd and must close it.
  if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number rather than setting pid.
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for `pid` to end, sending SIGKILL after 10 s.
void Reap(pid_t pid) {
  // 10'000 polls with 1 ms sleeps gives about 10 s before the kill.
  for (int i = 0; i < 10'000; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The blocking waitpid after SIGKILL leaves no zombie behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int RunQuietly(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, {}, "");
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Reads until fread returns 0, which is either end of file or an error.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string PrivateServer::Start(const SinkSpec& sink) {
  // A second Start replaces the running server, but the earlier folder is left on disk.
  Stop();
  sink_ = sink;
  // mkdtemp rewrites the X's in place, so this must be a writable array.
  char folder[] = "/tmp/pulsegen-sound-XXXXXX";
  if (mkdtemp(folder) == nullptr) return "no temporary folder";
  dir_ = folder;
  mkdir((dir_ + "/runtime").c_str(), 0700);
  mkdir((dir_ + "/home").c_str(), 0700);
  // The temporary stream is closed at the end of the statement, before pulseaudio reads the file.
  std::ofstream(dir_ + "/server.pa")
      << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_ << "/native\n"
      << "load-module module-pipe-sink file=" << dir_ << "/sink.fifo"
      << " sink_name=pulsegen_test use_system_clock_for_timing=yes format=" << sink.format
      << " channels=" << sink.channels << " rate=" << sink.rate << "\n"
      << "set-default-sink pulsegen_test\n"
      << "load-module module-suspend-on-idle timeout=1\n";
  // --exit-idle-time=-1 keeps the server alive while no client is connected.
  pid_ = Spawn({"pulseaudio", "-n", "-F", dir_ + "/server.pa", "--daemonize=no",
                "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no"},
               {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                "PULSE_RUNTIME_PATH=" + dir_ + "/runtime"},
               dir_ + "/server.log");
  if (pid_ < 0) return "pulseaudio cannot be started";
  // Child processes such as pactl and the layer under test inherit this. Stop does not unset it.
  setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
  if (!WaitUntil([] { return RunQuietly({"pactl", "info"}) == 0; })) {
    Stop();
    return "the private PulseAudio does not answer";
  }
  return "";
}

std::string PrivateServer::AddSink(const std::string& name, const SinkSpec& sink) {
  if (RunQuietly({"pactl", "load-module", "module-pipe-sink", "file=" + dir_ + "/" + name + ".fifo",
                  "sink_name=" + name, "use_system_clock_for_timing=yes", "format=" + sink.format,
                  "channels=" + std::to_string(sink.channels),
                  "rate=" + std::to_string(sink.rate)}) != 0) {
    return "the server refused the sink " + name;
  }
  // Its result is ignored, so a second AddSink still succeeds after the module is already gone.
  RunQuietly({"pactl", "unload-module", "module-suspend-on-idle"});
  return "";
}

void PrivateServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A server stopped by Freeze cannot act on SIGTERM until it is continued.
  kill(pid_, SIGCONT);
  Reap(pid_);
  pid_ = -1;
}

void PrivateServer::Freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrivateServer::Thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

std::string MonitorRecorder::Start(const PrivateServer& server, const std::string& fifo) {
  Stop();
  file_ = server.Folder() + "/" + fifo + ".raw";
  // A pipe sink drops what its FIFO cannot take: with the pipe's own
  // 64 KiB, a reader held up for 1.5 s (u8 mono at 44100 Hz; a starved
  // process, a write to a busy disk) loses samples from the recording
  // though the sink played them. 1 MiB gives it 5.5 s even at 48000 Hz
  // s16 stereo.
  const int in = open((server.Folder() + "/" + fifo).c_str(), O_RDONLY | O_CLOEXEC);
  // Opening a FIFO for reading blocks until the sink opens it for writing.
  if (in < 0) return "the sink's FIFO cannot be opened";
  // 1 << 20 is 1 MiB.
  if (fcntl(in, F_SETPIPE_SZ, 1 << 20) < 0) {
    close(in);
    return "the sink's FIFO cannot be given 1 MiB";
  }
  pid_ = Spawn({"cat"}, {}, file_, in);
  // Closing this copy leaves cat as the FIFO's only reader.
  close(in);
  if (pid_ < 0) return "cat cannot be started";
  // On a timeout pid_ stays set, so Stop or the destructor still ends cat.
  if (!WaitUntil([&] { return Bytes() > 0; })) {
    return "the sink gives nothing (is it playing?)";
  }
  return "";
}

std::size_t MonitorRecorder::Bytes() const {
  struct stat info {};
  // A file that does not exist yet counts as 0 bytes.
  return stat(file_.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

std::vector<std::uint8_t> MonitorRecorder::SoFar() const {
  std::ifstream in(file_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> MonitorRecorder::Stop() {
  if (pid_ <= 0) return {};
  // The file is read only after the reap, so it no longer grows while SoFar reads it.
  kill(pid_, SIGINT);
  Reap(pid_);
  pid_ = -1;
  return SoFar();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // done is checked before the deadline, so a condition that already holds succeeds even with a
  // zero bound.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace soundtest
