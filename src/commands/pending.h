#pragma once
// Handlers whose commands are not built yet: each already parses its real
// options, so that usage errors, the option listing and the time limit
// behave as they will, and then reports that it is missing.

#include "base/flag.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"

namespace commands {

struct Pending {
  int positionalArgs = 1;
  bool tokenNeeded = true;
  // list returns its parse errors without an extra line break.
  bool appendLineBreak = true;
};

inline base::Status parseThenReportMissing(MultiCmd& cmd, base::FlagSet& flags, Pending pending = {}) {
  FlagSetDescriptor descriptor{flags.Name(), pending.positionalArgs, &flags};
  auto parsed = cmd.parseFlagset(descriptor, pending.tokenNeeded);
  if (!parsed) return base::fail(parsed.error().text() + (pending.appendLineBreak ? "\n" : ""));
  return base::fail("Command " + descriptor.name + " is not implemented yet.\n");
}

}  // namespace commands
