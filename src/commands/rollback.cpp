#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::rollback() {
  base::FlagSet flags("rollback");
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
