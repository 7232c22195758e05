#pragma once
// The texts the commands write straight to standard output instead of
// through the UI: create's quiet identifier, delete's closing line and the
// waiting lines of check-phase and check-status. They go out exactly as
// they stand (no line end added) and flushed, so that they keep their place
// among the UI's lines; a UI test double does not see them.

#include <string_view>

namespace commands {

void writeStraightToStdout(std::string_view text);

}  // namespace commands
