#pragma once
// The plugin's description of itself: name, version, namespace and the
// eleven commands with their usage lines and option lists.

#include <string>
#include <string_view>

#include "plugin/protocol.h"

namespace commands {

inline constexpr std::string_view kNamespace = "sorvane";

// The build number the build wrote into the program, as an integer;
// 999998 when it is not a decimal integer.
int64_t getBuildNumberAsInt();
int64_t buildNumberAsInt(std::string_view buildNumber);

// A fresh copy of the catalog on every call.
plugin::PluginMetadata catalogMetadata();

// "sorvane-" followed by the command word; the word is not checked.
std::string buildFullCommand(std::string_view command);

}  // namespace commands
