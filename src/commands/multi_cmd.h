#pragma once
// The plugin object: the host asks it for the metadata, or runs a command
// through it. Run checks the session, builds the command's environment and
// hands it to the dispatcher.

#include <span>
#include <string>
#include <vector>

#include "base/ending.h"
#include "commands/registry.h"
#include "plugin/plugin.h"

namespace commands {

class MultiCmd final : public plugin::Plugin {
 public:
  // Tests of the dispatcher run commands of their own.
  explicit MultiCmd(std::span<const CommandEntry> registry = commandRegistry()) : registry_(registry) {}

  plugin::PluginMetadata GetMetadata() override;
  base::Ending Run(plugin::PluginContext& context, std::vector<std::string> args) override;

 private:
  const std::span<const CommandEntry> registry_;
};

}  // namespace commands
