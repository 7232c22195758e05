#include "base/url.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "model/phases.h"

namespace commands {
namespace {

base::Error advanceError(const base::Error& cause) {
  return base::Error(i18n::T("Error trying to advance phase: {{.Err}}\n", {{"Err", cause}}));
}

}  // namespace

Outcome MultiCmd::step() {
  base::FlagSet flags("advance");
  auto options = defineAdvanceOptions(flags);
  auto session = beginCommand("advance", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string& labelOrId = session->positional.front();

  auto lookup = getDeploymentByLabelOrId(*session, labelOrId);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, readError] = *lookup;
  if (readError) return std::unexpected(advanceError(*readError));
  if (deployment.AutoTransition && !options->force) {
    return base::fail(i18n::T(
        "Error in step command: Must supply -{{.Force}} option when Deployment has autotransition == true\n",
        {{"Force", "force"}}));
  }
  const model::StepType stepType = options->force ? "fast-forward" : "normal";
  auto request =
      model::NewCmdStep(deployment.CurrentPhase, model::Phase(deployment.CurrentPhase.value + 1), stepType);
  if (!request) return std::unexpected(advanceError(request.error()));

  ui->Say("%s", {i18n::T("Advancing deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(session->spaceGuid)}})});
  auto body = requestBody(*request);
  if (!body) return std::unexpected(body.error());
  auto result = doRequest(*session, "PUT", "/update/" + base::PathEscape(deployment.Id) + "/action/step/", nullptr,
                          *body);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  return base::ok();
}

}  // namespace commands
