#pragma once
// Where the host CLI keeps its configuration. Computed afresh from the
// environment on every call.

#include <functional>
#include <string>
#include <string_view>

namespace config {

// The user's home directory (HOME, else the user record).
std::string UserHomeDir();

// $CORVALA_HOME/.corvala when CORVALA_HOME is set and not empty, else
// <home>/.corvala.
std::string ConfigDir();
std::string ConfigFilePath();
std::string PluginRepoDir();
std::string PluginDir(std::string_view pluginName);

// The host's colour setting, CORVALA_COLOR ("true", "false" or anything
// else, which leaves the choice to the console).
std::string HostColorSetting();

// The home directory as the Windows build finds it: HOMEDRIVE followed by
// HOMEPATH, else USERPROFILE. Kept here, beside the rule it replaces, so
// that it stays tested on every platform.
std::string windowsUserHomeDir(const std::function<std::string(std::string_view)>& getEnv);

}  // namespace config
