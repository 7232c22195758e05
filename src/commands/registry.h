#pragma once
// The commands, one entry each: the word and the rest of what the host
// shows of it, the options it defines beside the shared ones, and its
// handler. The entries' order is the order of the host's help.
//
//   CommandEntry showCommand() {
//     return makeCommand({"", "show", "", help, usage, sharedHelpFlags()},
//                        {.positionalArgs = 1}, show);
//   }

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/flag.h"
#include "commands/command_task.h"
#include "commands/outcome.h"
#include "commands/session.h"
#include "plugin/protocol.h"

namespace commands {

// How a command's arguments are read.
struct CommandShape {
  int positionalArgs = 0;
  bool tokenNeeded = true;               // false for the one command that needs no space
  std::string_view parseErrorEnd = "\n";  // what follows a parsing error's text
};

// Defines a command's own options on its flag set and returns the record
// they are bound to, which must outlive the parse.
using OptionsDefinition = std::function<std::shared_ptr<void>(base::FlagSet&)>;

struct CommandEntry {
  plugin::Command metadata;  // its Name is the command word
  CommandShape shape;
  OptionsDefinition defineOptions;
  // The whole command in the task: its flag set, the first step
  // (CommandTask::beginCommand), the handler.
  std::function<Outcome(CommandTask&)> run;

  std::string_view word() const { return metadata.Name; }
};

// The handler behind the first step, with the command's options record.
using SessionHandler = std::function<Outcome(CommandTask&, const Session&, const void* options)>;
CommandEntry beginningCommand(plugin::Command metadata, CommandShape shape, OptionsDefinition define,
                              SessionHandler handle);

template <class Options>
CommandEntry makeCommand(plugin::Command metadata, CommandShape shape,
                         std::unique_ptr<Options> (*define)(base::FlagSet&),
                         Outcome (*handle)(CommandTask&, const Session&, const Options&)) {
  return beginningCommand(
      std::move(metadata), shape, [define](base::FlagSet& flags) { return std::shared_ptr<void>(define(flags)); },
      [handle](CommandTask& task, const Session& session, const void* options) {
        return handle(task, session, *static_cast<const Options*>(options));
      });
}

// A command with no options of its own.
CommandEntry makeCommand(plugin::Command metadata, CommandShape shape,
                         Outcome (*handle)(CommandTask&, const Session&));

// The plugin's commands, in the host's order.
std::span<const CommandEntry> commandRegistry();
// The entry of that word in the registry, or null.
const CommandEntry* findCommand(std::span<const CommandEntry> registry, std::string_view word);

}  // namespace commands
