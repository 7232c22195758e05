/*
 * Entry point of a plugin: it either answers the host's metadata request or runs the plugin with a
 * fresh context.
 */
#include "base/json.h"
#include "plugin/plugin.h"

namespace plugin {

std::string encodeMetadata(const PluginMetadata& metadata) { return base::json::Encode(metadata); }

base::Ending Start(Plugin& plugin, std::span<const std::string> argv) {
  // Needs exactly one argument; "SendMetadata" followed by another goes to Run. This path creates
  // no context.
  if (argv.size() == 2 && argv[1] == "SendMetadata") {
    return base::Ending(0, encodeMetadata(plugin.GetMetadata()));
  }
  auto context = NewPluginContext(plugin.GetMetadata().Name);
  // Drops the program name: {"p", "a", "b"} reaches Run as {"a", "b"}.
  return plugin.Run(*context, std::vector<std::string>(argv.begin() + 1, argv.end()));
}

}  // namespace plugin
