#include "commands/registry.h"

#include <algorithm>
#include <string>

namespace commands {

// Each in its command's own file.
CommandEntry serviceInfoCommand();
CommandEntry createCommand();
CommandEntry advanceCommand();
CommandEntry rollbackCommand();
CommandEntry pauseCommand();
CommandEntry resumeCommand();
CommandEntry listCommand();
CommandEntry showCommand();
CommandEntry deleteCommand();
CommandEntry checkPhaseCommand();
CommandEntry checkStatusCommand();

std::span<const CommandEntry> commandRegistry() {
  static const std::vector<CommandEntry> entries = {
      serviceInfoCommand(), createCommand(), advanceCommand(), rollbackCommand(),
      pauseCommand(),       resumeCommand(), listCommand(),    showCommand(),
      deleteCommand(),      checkPhaseCommand(), checkStatusCommand(),
  };
  return entries;
}

CommandEntry beginningCommand(plugin::Command metadata, CommandShape shape, OptionsDefinition define,
                              SessionHandler handle) {
  auto run = [word = metadata.Name, shape, define, handle](CommandTask& task) -> Outcome {
    base::FlagSet flags{word};
    const std::shared_ptr<void> options = define(flags);
    auto session = task.beginCommand(word, shape.positionalArgs, flags, shape.tokenNeeded, shape.parseErrorEnd);
    if (!session) return std::unexpected(session.error());
    return handle(task, *session, options.get());
  };
  return {std::move(metadata), shape, std::move(define), std::move(run)};
}

CommandEntry makeCommand(plugin::Command metadata, CommandShape shape,
                         Outcome (*handle)(CommandTask&, const Session&)) {
  return beginningCommand(
      std::move(metadata), shape, [](base::FlagSet&) { return std::shared_ptr<void>(); },
      [handle](CommandTask& task, const Session& session, const void*) { return handle(task, session); });
}

const CommandEntry* findCommand(std::span<const CommandEntry> registry, std::string_view word) {
  auto found = std::find_if(registry.begin(), registry.end(), [&](const CommandEntry& e) { return e.word() == word; });
  return found == registry.end() ? nullptr : &*found;
}

}  // namespace commands
