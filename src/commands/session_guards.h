#pragma once
// The two checks every command passes before it runs: an API endpoint is
// set, and the user is logged in. A failed check tells the user which host
// command to run and returns false; the command then ends with status 2.
// They keep the namespace of the session they check, config.

#include <string>
#include <string_view>

#include "config/checker.h"
#include "terminal/ui.h"

namespace config {

// "corvala " and the command word, in the command colour.
std::string getCommandPrompt(std::string_view command);

// True when the check passed.
[[nodiscard]] bool PanicOnNoEndpoint(configChecker& config, terminal::UI& ui);
[[nodiscard]] bool PanicOnNotLoggedIn(configChecker& config, terminal::UI& ui);

}  // namespace config
