#pragma once
// The plugin's description of itself: name, version and namespace, and
// the commands' usage lines and option lists from their registry entries.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/protocol.h"

namespace commands {

inline constexpr std::string_view kNamespace = "sorvane";

// The build number the build wrote into the program, as an integer;
// 999998 when it is not a decimal integer.
int64_t getBuildNumberAsInt();
int64_t buildNumberAsInt(std::string_view buildNumber);

// A fresh copy of the catalog on every call.
plugin::PluginMetadata catalogMetadata();

// The host's help for the options every command shares (-verbose,
// -service-endpoint, -timeout), and for the waits of check-phase and
// check-status.
// `more` follows them.
std::vector<plugin::Flag> sharedHelpFlags(std::initializer_list<plugin::Flag> more = {});
plugin::Flag waitHelpFlag();
plugin::Flag justWaitHelpFlag();
// Continuation lines of the multi-line option descriptions line up under
// the description column of the host's help; listed values two further.
const std::string& helpIndent();
const std::string& helpValueIndent();

// "sorvane-" followed by the command word; the word is not checked.
std::string buildFullCommand(std::string_view command);

}  // namespace commands
