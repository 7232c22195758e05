#include <iostream>

#include "base/url.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "i18n/i18n.h"

namespace commands {

// The service resolves the label itself, so the deployment is not read first.
base::Status MultiCmd::delete_() {
  base::FlagSet flags("delete");
  auto options = defineDeleteOptions(flags);
  FlagSetDescriptor descriptor{"delete", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string& labelOrId = positional->front();

  ui->Say("%s", {i18n::T("Deleting deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(*spaceGuid)}})});
  const std::string forceQuery = options->force ? "?force=true" : "";
  RequestResult result =
      doRequest("DELETE", "/update/" + base::PathEscape(labelOrId) + "/" + forceQuery, nullptr, std::nullopt);
  if (result.error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result.error);
  }
  if (result.response->statusCode != 204) {
    return base::fail(i18n::T("Error deleting deployment ({{.Id}}), may need to 'rollback' the deployment first\n",
                              {{"Id", labelOrId}}));
  }
  ui->Say("%s", {SuccessColor("OK")});
  // Straight to the stream the UI writes to, after its lines.
  std::cout << i18n::T("Successfully deleted deployment ({{.Id}})\n", {{"Id", labelOrId}}) << std::flush;
  return base::ok();
}

}  // namespace commands
