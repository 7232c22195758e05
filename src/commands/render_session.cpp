// The two renderers every command uses through the session: the line that
// opens a command and the time-stamped marker of the trace.

#include "base/quote.h"
#include "base/rfc3339.h"
#include "commands/command_task.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "terminal/color.h"

namespace commands {
namespace {

std::string inLocalTime(const base::Time& t) {
  const auto offset = platform::localUtcOffset(t.unixSeconds());
  return base::formatRFC3339(offset ? t.withOffset(*offset) : t);
}

}  // namespace

// The names come from the Cloud Foundry configuration and the access
// token, as free to hold escapes and line feeds as the service's text.
base::Status CommandTask::RenderCommandIndicator(const Session& session, std::string_view commandMsg) {
  const std::string line =
      i18n::myT("{{.CommandMessage}} in org {{.OrgName}} / space {{.SpaceName}} as {{.UserName}}...",
                {{"CommandMessage", std::string(commandMsg)},
                 {"OrgName", terminal::EntityNameColor(base::lineSafe(env_.orgName))},
                 {"SpaceName", terminal::EntityNameColor(base::lineSafe(session.spaceName))},
                 {"UserName", terminal::EntityNameColor(base::lineSafe(env_.userName))}});
  ui().Say("%s", {line});
  return base::ok();
}

base::Status CommandTask::RenderMessageWithTime(std::string_view commandMsg) {
  traceLoggerPrintf(i18n::myT("{{.CommandMessage}}: [{{.Time}}]",
                              {{"CommandMessage", terminal::HeaderColor(commandMsg)},
                               {"Time", inLocalTime(base::now())}}));
  return base::ok();
}

}  // namespace commands
