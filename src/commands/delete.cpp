#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::delete_() {
  base::FlagSet flags("delete");
  auto options = defineDeleteOptions(flags);
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
