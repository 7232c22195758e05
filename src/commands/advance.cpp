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

base::Status MultiCmd::step() {
  base::FlagSet flags("advance");
  auto options = defineAdvanceOptions(flags);
  FlagSetDescriptor descriptor{"advance", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string& labelOrId = positional->front();

  auto [deployment, readError] = getDeploymentByLabelOrId(labelOrId);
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
                         {{"DepIdOrLabel", EntityNameColor(labelOrId)}, {"SpaceName", EntityNameColor(*spaceGuid)}})});
  RequestResult result = doRequest("PUT", "/update/" + base::PathEscape(deployment.Id) + "/action/step/", nullptr,
                                   requestBody(*request));
  if (result.error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result.error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  return base::ok();
}

}  // namespace commands
