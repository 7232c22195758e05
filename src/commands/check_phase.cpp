#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::check_phase() {
  base::FlagSet flags("check-phase");
  auto options = defineCheckPhaseOptions(flags);
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
