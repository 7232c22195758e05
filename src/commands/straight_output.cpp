#include "commands/straight_output.h"

#include <ostream>

#include "platform/standard_streams.h"

namespace commands {

// Through the UI's own stream: whatever it holds goes out first.
void writeStraightToStdout(std::string_view text) { platform::standardOutputStream() << text << std::flush; }

}  // namespace commands
