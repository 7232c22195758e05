/*
 * Fetches the service's description of itself with one GET and renders it.
 */
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

Outcome MultiCmd::info() {
  base::FlagSet flags("service-info");
  // The last argument says that no token is needed, unlike for delete and list.
  auto session = beginCommand("service-info", 0, flags, false);
  if (!session) return std::unexpected(session.error());
  model::UpdateServerInfo serverInfo;
  // serverInfo is filled while the request runs, so it is rendered only after both error checks.
  auto result = doRequest(*session, "GET", "/info/", decodeInto(serverInfo), std::nullopt);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  RenderServiceInfo(*this, *session, serverInfo);
  return base::ok();
}

}  // namespace commands
