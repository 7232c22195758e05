#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::check_status() {
  base::FlagSet flags("check-status");
  auto options = defineCheckStatusOptions(flags);
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
