#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/pending.h"

namespace commands {

base::Status MultiCmd::pause() {
  base::FlagSet flags("pause");
  return parseThenReportMissing(*this, flags);
}

base::Status MultiCmd::resume() {
  base::FlagSet flags("resume");
  return parseThenReportMissing(*this, flags);
}

}  // namespace commands
