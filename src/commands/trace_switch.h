#pragma once
// Whether commands trace by default: CORVALA_TRACE, read once at start-up.

#include <string_view>

namespace commands {

// Reads the variable as a boolean; unset, empty or not a boolean is false.
bool GetDefaultDebugValue(std::string_view variable);

// Computed once at start-up from CORVALA_TRACE.
void initDebugFlagDefault();

}  // namespace commands
