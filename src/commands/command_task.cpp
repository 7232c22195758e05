#include "commands/command_task.h"

#include "trace/global_logger.h"

namespace commands {

void CommandTask::sendTimeLimit(base::Duration limit) {
  if (timeLimitSent_.exchange(true)) return;
  timeoutChannel.send(limit);
}

std::optional<base::Ending> CommandTask::receiveEndingWithin(base::Duration limit) {
  return completionChannel.receiveFor(std::chrono::nanoseconds(limit.nanoseconds()));
}

void CommandTask::debug(std::string_view text, const base::Error* error) {
  const std::string record = error ? error->text() : std::string(text);
  trace::Logger.Printf("%s\n\n", {record});
}

void CommandTask::debugBytes(std::string_view bytes, const base::Error* error) { debug(bytes, error); }

void CommandTask::traceLoggerPrintf(std::string_view message) {
  trace::Logger.Printf("%s", {std::string(message)});
}

}  // namespace commands
