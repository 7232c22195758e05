#include "commands/command_catalog.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "model/deployment.h"
#include "terminal/color.h"

namespace commands {
namespace {

Outcome info(CommandTask& cmd, const Session& session) {
  model::UpdateServerInfo serverInfo;
  auto result = cmd.doRequest(session, "GET", "/info/", decodeInto(serverInfo), std::nullopt);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  cmd.ui().Say("");
  RenderServiceInfo(cmd, session, serverInfo);
  return base::ok();
}

}  // namespace

CommandEntry serviceInfoCommand() {
  return makeCommand({"", "service-info", "",
                      "Reports version information about the CLI and Sorvane service. It also reports the cloud "
                      "back ends enabled by the Sorvane service instance.",
                      "  corvala sorvane service-info", sharedHelpFlags()},
                     {.positionalArgs = 0, .tokenNeeded = false}, info);
}

}  // namespace commands
