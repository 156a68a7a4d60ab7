#include <string>

#include "cli/quote.h"

namespace cli {

// As Windows shows a file name in its own messages: in double quotes, whole.
std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace cli
