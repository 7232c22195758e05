#include "base/quote.h"
#include "base/url.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

base::Status MultiCmd::rollback() {
  base::FlagSet flags("rollback");
  FlagSetDescriptor descriptor{"rollback", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string& labelOrId = positional->front();

  auto [deployment, readError] = getDeploymentByLabelOrId(labelOrId);
  if (readError) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*readError);
  }
  const std::string path = "/update/" + base::PathEscape(deployment.Id) + "/";
  const model::CmdAbort request{deployment.CurrentPhase};
  RequestResult aborted = doRequest("PUT", path + "action/abort/", nullptr, requestBody(request));
  if (aborted.error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*aborted.error);
  }
  if (aborted.response->statusCode >= 300) {
    return base::fail(i18n::T("Error rolling back deployment ({{.Id}})\n", {{"Id", base::terminalSafe(deployment.Id)}}));
  }
  ui->Say("%s", {i18n::T("Rolling back deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(*spaceGuid)}})});

  model::Deployment current;
  RequestResult reread = doRequest("GET", path, decodeInto(current), std::nullopt);
  if (reread.error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*reread.error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  DumpDeployment2(*this, current);
  return base::ok();
}

}  // namespace commands
