#include "commands/command_catalog.h"
#include "commands/registry.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "terminal/color.h"

namespace commands {
namespace {

Outcome show(CommandTask& cmd, const Session& session) {
  const std::string& depIdOrLabel = session.positional.front();
  cmd.ui().Say("%s", {i18n::T("Showing status for deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                              {{"DepIdOrLabel", terminal::EntityNameColor(depIdOrLabel)},
                               {"SpaceName", terminal::EntityNameColor(session.spaceGuid)}})});
  auto lookup = cmd.getDeploymentByLabelOrId(session, depIdOrLabel);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
  if (error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  cmd.ui().Say("");
  DumpDeployment2(cmd, deployment);
  return base::ok();
}

}  // namespace

CommandEntry showCommand() {
  return makeCommand({"", "show", "", "Shows information for a specific deployment.",
                      "  corvala sorvane show [<label|id>]", sharedHelpFlags()},
                     {.positionalArgs = 1}, show);
}

}  // namespace commands
