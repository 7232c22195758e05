// A plugin executable for the dispatcher's end-to-end tests: the real entry
// and dispatcher with handlers whose timing and outcome the test chooses.
//
//   work LIMIT SLEEP   time limit LIMIT, then the handler runs for SLEEP
//   fail TEXT          the handler returns TEXT as its error
//   throw TEXT         the handler throws std::runtime_error(TEXT)
//   throw-int          the handler throws an int (no std::exception), before
//                      it sends its time limit

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "base/duration.h"
#include "commands/multi_cmd.h"
#include "commands/registry.h"
#include "commands/startup.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "plugin/plugin.h"
#include "terminal/ui.h"

namespace {

// The real plugin object and dispatcher with the test's own commands, which
// skip option parsing.
commands::CommandEntry entry(std::string word, commands::Outcome (*handle)(commands::CommandTask&)) {
  plugin::Command metadata;
  metadata.Name = std::move(word);
  return {std::move(metadata), {}, [](base::FlagSet&) { return std::shared_ptr<void>(); }, handle};
}

commands::Outcome deliver(commands::CommandTask& task, std::string_view limitText) {
  task.handleDebugTrace(task.getDebugFlagDefault());
  auto limit = base::ParseDuration(limitText);
  task.sendTimeLimit(limit ? *limit : base::Duration::seconds(55));
  return base::ok();
}

commands::Outcome work(commands::CommandTask& task) {
  const auto& args = task.env().args;
  deliver(task, args.at(1));
  auto sleep = base::ParseDuration(args.at(2));
  std::this_thread::sleep_for(std::chrono::nanoseconds(sleep ? sleep->nanoseconds() : 0));
  platform::standardOutputStream() << "handler done" << std::endl;
  return base::ok();
}

commands::Outcome failWith(commands::CommandTask& task) {
  deliver(task, "55s");
  return base::fail(task.env().args.at(1));
}

commands::Outcome throwWhat(commands::CommandTask& task) {
  deliver(task, "55s");
  throw std::runtime_error(task.env().args.at(1));
}

commands::Outcome throwInt(commands::CommandTask&) { throw 7; }

const std::vector<commands::CommandEntry> kEntries = {entry("work", work), entry("fail", failWith),
                                                      entry("throw", throwWhat), entry("throw-int", throwInt)};

}  // namespace

int main(int argc, char** argv) {
  commands::prepareProcess();

  static commands::MultiCmd plugin(kEntries);
  std::vector<std::string> args(argv, argv + argc);
  platform::endProcess(plugin::Start(plugin, args));
}
