#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::begin() {
  base::FlagSet flags("create");
  auto options = defineCreateOptions(flags);
  return parseThenReportMissing(*this, flags, {.positionalArgs = 2});
}

}  // namespace commands
