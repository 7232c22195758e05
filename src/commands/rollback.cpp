#include "base/quote.h"
#include "base/url.h"
#include "commands/command_catalog.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "terminal/color.h"

namespace commands {
namespace {

Outcome rollback(CommandTask& cmd, const Session& session) {
  const std::string& labelOrId = session.positional.front();

  auto lookup = cmd.getDeploymentByLabelOrId(session, labelOrId);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, readError] = *lookup;
  if (readError) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*readError);
  }
  const std::string path = "/update/" + base::PathEscape(deployment.Id) + "/";
  const model::CmdAbort request{deployment.CurrentPhase};
  auto body = requestBody(request);
  if (!body) return std::unexpected(body.error());
  auto aborted = cmd.doRequest(session, "PUT", path + "action/abort/", nullptr, *body);
  if (!aborted) return std::unexpected(aborted.error());
  if (aborted->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*aborted->error);
  }
  if (aborted->response->statusCode >= 300) {
    return base::fail(i18n::T("Error rolling back deployment ({{.Id}})\n", {{"Id", base::lineSafe(deployment.Id)}}));
  }
  cmd.ui().Say("%s", {i18n::T("Rolling back deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", terminal::EntityNameColor(labelOrId)}, {"SpaceName", terminal::EntityNameColor(session.spaceGuid)}})});

  model::Deployment current;
  auto reread = cmd.doRequest(session, "GET", path, decodeInto(current), std::nullopt);
  if (!reread) return std::unexpected(reread.error());
  if (reread->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*reread->error);
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  DumpDeployment2(cmd, current);
  return base::ok();
}

}  // namespace

CommandEntry rollbackCommand() {
  return makeCommand({"", "rollback", "", "Stops a deployment and returns it to the initial state.",
                      "  corvala sorvane rollback [<label|id>]", sharedHelpFlags()},
                     {.positionalArgs = 1}, rollback);
}

}  // namespace commands
