#include <memory>

#include "base/url.h"
#include "commands/command_catalog.h"
#include "commands/option_pairs.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "commands/straight_output.h"
#include "i18n/i18n.h"
#include "terminal/color.h"

namespace commands {
namespace {

struct DeleteOptions {
  bool force = false;
};

std::unique_ptr<DeleteOptions> defineDeleteOptions(base::FlagSet& flags) {
  auto o = std::make_unique<DeleteOptions>();
  both(flags, &o->force, "force", "f", false, "Allow deletion of deployments that have not yet finished.",
       forceShortHelp());
  return o;
}

// The service resolves the label itself, so the deployment is not read first.
Outcome delete_(CommandTask& cmd, const Session& session, const DeleteOptions& options) {
  const std::string& labelOrId = session.positional.front();

  cmd.ui().Say("%s", {i18n::T("Deleting deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", terminal::EntityNameColor(labelOrId)}, {"SpaceName", terminal::EntityNameColor(session.spaceGuid)}})});
  const std::string forceQuery = options.force ? "?force=true" : "";
  auto result = cmd.doRequest(session, "DELETE", "/update/" + base::PathEscape(labelOrId) + "/" + forceQuery, nullptr,
                          std::nullopt);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  if (result->response->statusCode != 204) {
    return base::fail(i18n::T("Error deleting deployment ({{.Id}}), may need to 'rollback' the deployment first\n",
                              {{"Id", labelOrId}}));
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  writeStraightToStdout(i18n::T("Successfully deleted deployment ({{.Id}})\n", {{"Id", labelOrId}}));
  return base::ok();
}

}  // namespace

CommandEntry deleteCommand() {
  return makeCommand(
      {"", "delete", "", "Removes a completed or rolled-back deployment from the results of corvala sorvane list.",
       "  corvala sorvane delete [<label|id>]",
       sharedHelpFlags({{"-force, -f", "Allows deletion of deployments that have not yet finished.", false}})},
      {.positionalArgs = 1}, defineDeleteOptions, delete_);
}

}  // namespace commands
