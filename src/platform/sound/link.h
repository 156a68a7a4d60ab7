// The sound layer's state as SoundLayerConnected tells it, and its one-line
// failure reasons, each printed once until something succeeds. Shared by
// every sound backend; any thread may call.
#pragma once

#include <string>

namespace platform::sound {

enum class Link { Closed, Connecting, Ready, Failed };

// The connection (or output) as SoundLayerConnected reports it.
void SetLink(Link link);
Link GetLink();
// Waits up to `waitMs` for the link to leave Connecting; gives it.
Link WaitLink(int waitMs);

// Prints "<prefix>: sound: <why>" unless it is the reason printed last with
// no success since.
void Report(const std::string& why);
// The program's name that the reasons begin with ("pulsegen" until set).
void SetReportPrefix(const std::string& prefix);
// Something succeeded: the next failure prints even if it repeats.
void ReportSuccess();
// While holding, Report keeps the last reason instead of printing it; on
// leaving, that reason is printed if `print`, else dropped.
void HoldReports(bool hold, bool print);

}  // namespace platform::sound
