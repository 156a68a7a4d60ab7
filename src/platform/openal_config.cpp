// OpenAL Soft takes its update size from its configuration only. Its default,
// 3 updates of 1024 samples, puts about 46 ms between mixing a sample and its
// reaching the device, which Start and Stop would both wait out. 3 updates of
// 192 samples bring that to 8.7 ms (two updates ahead), keeping Start and
// Stop within 10 ms while leaving the mixer 4.4 ms a round; smaller updates
// would risk gaps in the train whenever a loaded machine runs it late.
//
// A user's own configuration rules: the request is made only when
// ALSOFT_CONF is unset and none of OpenAL Soft's configuration files sets the
// update size or count. It lives in an anonymous memory file named through
// ALSOFT_CONF. Both are set up once, before main and so before any thread
// runs (setenv is not safe beside another thread's getenv), and kept for the
// process's life: OpenAL Soft reads its configuration again each time the
// sound layer loads the library afresh.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/openal_library.h"

namespace platform {
namespace {

// True if the file sets period_size or periods on a line of its own (the
// distribution's file has them commented out).
bool SetsUpdates(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  bool sets = false;
  std::array<char, 512> line{};
  while (!sets && std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
    const char* p = line.data();
    while (*p == ' ' || *p == '\t') ++p;
    sets = std::strncmp(p, "period_size", 11) == 0 || std::strncmp(p, "periods", 7) == 0;
  }
  std::fclose(file);
  return sets;
}

// The files OpenAL Soft reads, in its order.
bool UserHasConfig() {
  const char* home = std::getenv("HOME");
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
  std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
  if (configDirs == nullptr || *configDirs == '\0') configDirs = "/etc/xdg";
  for (std::string dirs = configDirs; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    files.push_back(dirs.substr(0, colon) + "/alsoft.conf");
    dirs = colon == std::string::npos ? "" : dirs.substr(colon + 1);
  }
  if (home != nullptr) files.push_back(std::string(home) + "/.alsoftrc");
  if (configHome != nullptr && *configHome != '\0') {
    files.push_back(std::string(configHome) + "/alsoft.conf");
  } else if (home != nullptr) {
    files.push_back(std::string(home) + "/.config/alsoft.conf");
  }
  return std::any_of(files.begin(), files.end(), SetsUpdates);
}

struct ShortUpdates {
  ShortUpdates() {
    if (std::getenv("ALSOFT_CONF") != nullptr || UserHasConfig()) return;
    const int fd = memfd_create("pulsegen-alsoft.conf", MFD_CLOEXEC);
    if (fd < 0) return;
    static constexpr char kConfig[] = "[general]\nperiod_size = 192\nperiods = 3\n";
    if (write(fd, kConfig, sizeof kConfig - 1) != static_cast<ssize_t>(sizeof kConfig - 1)) {
      close(fd);
      return;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    asked = setenv("ALSOFT_CONF", path.c_str(), 1) == 0;
  }
  bool asked = false;
};

const ShortUpdates shortUpdates;

}  // namespace

bool OpenAlAskShortUpdates() { return shortUpdates.asked; }

}  // namespace platform
