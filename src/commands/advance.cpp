#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::step() {
  base::FlagSet flags("advance");
  auto options = defineAdvanceOptions(flags);
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
