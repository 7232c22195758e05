/*
 * Removes one deployment with a single DELETE request. The flags and the one positional argument
 * are parsed first, then the outcome is sorted in three steps: the exchange could not be
 * completed, the service answered with an error, or the status is not the expected one. `response`
 * is read only after the first two are ruled out.
 */
#include "base/url.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/straight_output.h"
#include "i18n/i18n.h"

namespace commands {

// The service resolves the label itself, so the deployment is not read first.
Outcome MultiCmd::delete_() {
  base::FlagSet flags("delete");
  // The options are defined before beginCommand, which parses into them; `force` has no parsed
  // value until then.
  auto options = defineDeleteOptions(flags);
  auto session = beginCommand("delete", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string& labelOrId = session->positional.front();

  ui->Say("%s", {i18n::T("Deleting deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(session->spaceGuid)}})});
  const std::string forceQuery = options->force ? "?force=true" : "";
  // With force set, "web" gives "/update/web/?force=true".
  auto result = doRequest(*session, "DELETE", "/update/" + base::PathEscape(labelOrId) + "/" + forceQuery, nullptr,
                          std::nullopt);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  // Only 204 counts as deleted: even a 200 without an error ends in failure.
  if (result->response->statusCode != 204) {
    return base::fail(i18n::T("Error deleting deployment ({{.Id}}), may need to 'rollback' the deployment first\n",
                              {{"Id", labelOrId}}));
  }
  ui->Say("%s", {SuccessColor("OK")});
  writeStraightToStdout(i18n::T("Successfully deleted deployment ({{.Id}})\n", {{"Id", labelOrId}}));
  return base::ok();
}

}  // namespace commands
