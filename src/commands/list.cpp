#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::list() {
  base::FlagSet flags("list");
  auto options = defineListOptions(flags);
  return parseThenReportMissing(*this, flags, {.positionalArgs = 0, .appendLineBreak = false});
}

}  // namespace commands
