#include <atomic>

#include "base/quote.h"
#include "commands/command_task.h"
#include "commands/trace_switch.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "trace/global_logger.h"
#include "trace/logger.h"

namespace commands {
namespace {

constexpr std::string_view kTraceVariable = "CORVALA_TRACE";

// Set once at start-up, before any other task exists.
bool traceByDefault = false;

}  // namespace

bool GetDefaultDebugValue(std::string_view variable) {
  // Text that is no boolean, such as a file path, parses to nothing and counts as false.
  auto value = base::ParseBool(platform::getEnv(variable));
  return value ? *value : false;
}

void initDebugFlagDefault() { traceByDefault = GetDefaultDebugValue(kTraceVariable); }

bool CommandTask::getDebugFlagDefault() const { return traceByDefault; }

void CommandTask::handleDebugTrace(bool verbose) {
  if (verbose != traceByDefault) {
    ui().Say("%s", {i18n::T("-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable")});
    if (verbose) platform::setEnv(kTraceVariable, "true");
  }
  trace::Logger.set(trace::NewLogger(platform::getEnv(kTraceVariable)));
}


}  // namespace commands
