// Handlers whose commands are not built yet: each delivers the default
// time limit, as option parsing does, and reports that it is missing.

#include "commands/multi_cmd.h"

namespace commands {
namespace {
constexpr base::Duration kDefaultTimeout = base::Duration::seconds(55);
}  // namespace

static base::Status notImplemented(MultiCmd& cmd) {
  cmd.timeout = kDefaultTimeout;
  cmd.timeoutChannel.send(cmd.timeout);
  return base::fail("Command " + cmd.args[0] + " is not implemented yet.\n");
}

base::Status MultiCmd::info() { return notImplemented(*this); }
base::Status MultiCmd::begin() { return notImplemented(*this); }
base::Status MultiCmd::step() { return notImplemented(*this); }
base::Status MultiCmd::rollback() { return notImplemented(*this); }
base::Status MultiCmd::list() { return notImplemented(*this); }
base::Status MultiCmd::show() { return notImplemented(*this); }
base::Status MultiCmd::pause() { return notImplemented(*this); }
base::Status MultiCmd::resume() { return notImplemented(*this); }
base::Status MultiCmd::check_phase() { return notImplemented(*this); }
base::Status MultiCmd::check_status() { return notImplemented(*this); }
base::Status MultiCmd::delete_() { return notImplemented(*this); }

}  // namespace commands
