/*
 * Settles whether and where to trace from the CORVALA_TRACE variable and the verbose option.
 * initDebugFlagDefault must run first, because handleDebugTrace compares the option with the
 * stored default before it builds the global logger from the variable.
 */
#include <atomic>

#include "base/quote.h"
#include "commands/multi_cmd.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "terminal/color.h"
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

bool MultiCmd::getDebugFlagDefault() const { return traceByDefault; }

void MultiCmd::handleDebugTrace(bool verbose) {
  if (verbose != traceByDefault) {
    ui->Say("%s", {i18n::T("-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable")});
    // Must precede building the logger, which reads the variable again. A false option changes
    // nothing, so "true" without the option still traces.
    if (verbose) platform::setEnv(kTraceVariable, "true");
  }
  trace::Logger.set(trace::NewLogger(platform::getEnv(kTraceVariable)));
}

std::string MultiCmd::HeaderColor(std::string_view text) const { return terminal::HeaderColor(text); }
std::string MultiCmd::SuccessColor(std::string_view text) const { return terminal::SuccessColor(text); }
std::string MultiCmd::FailureColor(std::string_view text) const { return terminal::FailureColor(text); }
std::string MultiCmd::EntityNameColor(std::string_view text) const { return terminal::EntityNameColor(text); }

}  // namespace commands
