#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::info() {
  base::FlagSet flags("service-info");
  return parseThenReportMissing(*this, flags, {.positionalArgs = 0, .tokenNeeded = false});
}

}  // namespace commands
