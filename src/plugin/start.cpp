#include <iostream>

#include "base/json.h"
#include "plugin/plugin.h"

namespace plugin {

std::string encodeMetadata(const PluginMetadata& metadata) { return base::json::Encode(metadata); }

int Start(Plugin& plugin, std::span<const std::string> argv) {
  if (argv.size() == 2 && argv[1] == "SendMetadata") {
    std::cout << encodeMetadata(plugin.GetMetadata()) << std::flush;
    return 0;
  }
  auto context = NewPluginContext(plugin.GetMetadata().Name);
  plugin.Run(*context, std::vector<std::string>(argv.begin() + 1, argv.end()));
  return 0;
}

}  // namespace plugin
