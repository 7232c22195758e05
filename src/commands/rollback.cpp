/*
 * Aborts a deployment and shows the state the service reports afterwards. The argument, a label or
 * an id, is first resolved to a deployment, whose id forms the path and whose current phase forms
 * the request body. A PUT asks for the abort, then a GET on the same resource fills the deployment
 * that is rendered.
 */
#include "base/quote.h"
#include "base/url.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

Outcome MultiCmd::rollback() {
  base::FlagSet flags("rollback");
  auto session = beginCommand("rollback", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string& labelOrId = session->positional.front();

  auto lookup = getDeploymentByLabelOrId(*session, labelOrId);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, readError] = *lookup;
  // Failures come in two layers: an unexpected result returns without printing, while an error
  // carried inside the result prints FAILED first.
  if (readError) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*readError);
  }
  const std::string path = "/update/" + base::PathEscape(deployment.Id) + "/";
  const model::CmdAbort request{deployment.CurrentPhase};
  auto body = requestBody(request);
  if (!body) return std::unexpected(body.error());
  auto aborted = doRequest(*session, "PUT", path + "action/abort/", nullptr, *body);
  if (!aborted) return std::unexpected(aborted.error());
  if (aborted->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*aborted->error);
  }
  // A reply without an error can still carry a refusing status: 202 goes on, 302 ends the command
  // here.
  if (aborted->response->statusCode >= 300) {
    return base::fail(i18n::T("Error rolling back deployment ({{.Id}})\n", {{"Id", base::lineSafe(deployment.Id)}}));
  }
  ui->Say("%s", {i18n::T("Rolling back deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(session->spaceGuid)}})});

  // The looked-up deployment was read before the abort, so a fresh one is decoded for display.
  model::Deployment current;
  auto reread = doRequest(*session, "GET", path, decodeInto(current), std::nullopt);
  if (!reread) return std::unexpected(reread.error());
  if (reread->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*reread->error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  DumpDeployment2(*this, current);
  return base::ok();
}

}  // namespace commands
