#pragma once
// What the stand-in host understands. Its usage text and its manual page
// are both made from this table.

#include <string_view>

namespace host {

// Names the plugin executable when it is not beside the host.
inline constexpr std::string_view kPluginPathVariable = "CORVALA_SORVANE_PLUGIN";

struct Form {
  std::string_view words;  // after the program's name
  std::string_view meaning;
};

inline constexpr Form kForms[] = {
    {"sorvane COMMAND [ARGS...] [OPTIONS...]",
     "Starts the plugin with COMMAND and the words after it, as the corvala CLI does, and ends with the "
     "plugin's exit status."},
    {"help sorvane",
     "Asks the plugin for its metadata and shows its commands with their usage and options; the word "
     "sorvane alone does the same."},
    {"plugin uninstall sorvane", "Sends the plugin the notice the corvala CLI sends before it uninstalls a plugin."},
};

}  // namespace host
