#include "commands/dispatch.h"

#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "commands/command_catalog.h"
#include "i18n/i18n.h"

namespace commands {
namespace {

// The default limit, for a command task that ends before it sent its own.
constexpr base::Duration kDefaultTimeLimit = base::Duration::seconds(55);

base::Ending endingOf(CommandTask& task, const Outcome& outcome, const std::string& command) {
  if (!outcome) {
    const Stop& stop = outcome.error();
    if (const base::Ending* ending = stop.ending()) return *ending;
    if (const base::Error* error = stop.error()) task.ui().Say("%s", {error->text()});
    return base::Ending(1);
  }
  task.debug(i18n::T("\nCompleted command {{.Command}}", {{"Command", buildFullCommand(command)}}));
  return base::Ending(0);
}

void runCommandTask(CommandTask& task, CommandEntry entry) {
  const std::string command(entry.word());
  base::Ending ending;
  try {
    const Outcome outcome = entry.run(task);
    task.sendTimeLimit(kDefaultTimeLimit);
    ending = endingOf(task, outcome, command);
  } catch (...) {
    ending = endingOfEscapedException();
  }
  task.sendTimeLimit(kDefaultTimeLimit);
  task.sendEnding(std::move(ending));
}

// The command task and the polling tasks it starts are never joined: once
// the dispatcher has the ending, the process ends wherever they are. So
// the task they share lives as long as the process.
CommandTask& taskForTheProcess(CommandEnv env) {
  static std::mutex mutex;
  static auto* tasks = new std::list<CommandTask>;  // never destroyed
  std::lock_guard lock(mutex);
  return tasks->emplace_back(std::move(env));
}

base::Ending awaitOutcome(CommandTask& task, const std::string& command) {
  const base::Duration limit = task.receiveTimeLimit();
  if (auto ending = task.receiveEndingWithin(limit)) return *ending;
  task.ui().Say("%s", {i18n::T("Error issuing {{.Command}} command, timeout of {{.Time}} reached\n",
                               {{"Command", command}, {"Time", limit}})});
  return base::Ending(1);
}

}  // namespace

base::Ending dispatch(CommandEnv env, std::span<const CommandEntry> registry) {
  if (env.args.empty()) return base::Ending(1, "No command given, try --help to see subcommands\n");
  const std::string command = env.args[0];
  if (command == "CLI-MESSAGE-UNINSTALL") return base::Ending(0);

  const CommandEntry* entry = findCommand(registry, command);
  if (entry == nullptr) {
    return base::Ending(1, i18n::T("Unexpected subcommand {{.Command}}, try --help to see subcommands",
                                   {{"Command", command}}) +
                               "\n");
  }
  CommandTask& task = taskForTheProcess(std::move(env));
  std::thread(runCommandTask, std::ref(task), *entry).detach();
  return awaitOutcome(task, command);
}

}  // namespace commands
