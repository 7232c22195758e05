// Handlers whose commands are not built yet: each already parses its real
// options, so that usage errors, the option listing and the time limit
// behave as they will, and then reports that it is missing.

#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"

namespace commands {
namespace {

struct Pending {
  int positionalArgs = 1;
  bool tokenNeeded = true;
  // list returns its parse errors without an extra line break.
  bool appendLineBreak = true;
};

base::Status parseThenReportMissing(MultiCmd& cmd, base::FlagSet& flags, Pending pending = {}) {
  FlagSetDescriptor descriptor{flags.Name(), pending.positionalArgs, &flags};
  auto parsed = cmd.parseFlagset(descriptor, pending.tokenNeeded);
  if (!parsed) return base::fail(parsed.error().text() + (pending.appendLineBreak ? "\n" : ""));
  return base::fail("Command " + descriptor.name + " is not implemented yet.\n");
}

}  // namespace

base::Status MultiCmd::info() {
  base::FlagSet flags("service-info");
  return parseThenReportMissing(*this, flags, {.positionalArgs = 0, .tokenNeeded = false});
}

base::Status MultiCmd::begin() {
  base::FlagSet flags("create");
  auto options = defineCreateOptions(flags);
  return parseThenReportMissing(*this, flags, {.positionalArgs = 2});
}

base::Status MultiCmd::step() {
  base::FlagSet flags("advance");
  auto options = defineAdvanceOptions(flags);
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::rollback() {
  base::FlagSet flags("rollback");
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::list() {
  base::FlagSet flags("list");
  auto options = defineListOptions(flags);
  return parseThenReportMissing(*this, flags, {.positionalArgs = 0, .appendLineBreak = false});
}

base::Status MultiCmd::show() {
  base::FlagSet flags("show");
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::pause() {
  base::FlagSet flags("pause");
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::resume() {
  base::FlagSet flags("resume");
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::check_phase() {
  base::FlagSet flags("check-phase");
  auto options = defineCheckPhaseOptions(flags);
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::check_status() {
  base::FlagSet flags("check-status");
  auto options = defineCheckStatusOptions(flags);
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::delete_() {
  base::FlagSet flags("delete");
  auto options = defineDeleteOptions(flags);
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
