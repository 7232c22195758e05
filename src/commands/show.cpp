/*
 * Looks up one deployment by label or id and renders it. The session from beginCommand supplies
 * the argument and the space, and the lookup's own result goes straight to DumpDeployment2 with no
 * second request.
 */
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

Outcome MultiCmd::show() {
  base::FlagSet flags("show");
  auto session = beginCommand("show", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string& depIdOrLabel = session->positional.front();
  ui->Say("%s", {i18n::T("Showing status for deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(depIdOrLabel)},
                          {"SpaceName", EntityNameColor(session->spaceGuid)}})});
  auto lookup = getDeploymentByLabelOrId(*session, depIdOrLabel);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
  // Only an error inside the lookup's result closes the announced line with FAILED; an unexpected
  // lookup has already returned.
  if (error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  DumpDeployment2(*this, deployment);
  return base::ok();
}

}  // namespace commands
