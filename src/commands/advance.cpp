#include <memory>

#include "base/url.h"
#include "commands/command_catalog.h"
#include "commands/option_pairs.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "model/lifecycle.h"
#include "terminal/color.h"

namespace commands {
namespace {

base::Error advanceError(const base::Error& cause) {
  return base::Error(i18n::T("Error trying to advance phase: {{.Err}}\n", {{"Err", cause}}));
}

struct AdvanceOptions {
  bool force = false;
};

std::unique_ptr<AdvanceOptions> defineAdvanceOptions(base::FlagSet& flags) {
  auto o = std::make_unique<AdvanceOptions>();
  both(flags, &o->force, "force", "f", false,
       "Will force a step even if autotransition is true (fast-forward behavior)", forceShortHelp());
  return o;
}

Outcome step(CommandTask& cmd, const Session& session, const AdvanceOptions& options) {
  const std::string& labelOrId = session.positional.front();

  auto lookup = cmd.getDeploymentByLabelOrId(session, labelOrId);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, readError] = *lookup;
  if (readError) return std::unexpected(advanceError(*readError));
  if (deployment.AutoTransition && !options.force) {
    return base::fail(i18n::T(
        "Error in step command: Must supply -{{.Force}} option when Deployment has autotransition == true\n",
        {{"Force", "force"}}));
  }
  const model::StepType stepType = options.force ? "fast-forward" : "normal";
  auto request =
      model::NewCmdStep(deployment.CurrentPhase, model::Phase(deployment.CurrentPhase.value + 1), stepType);
  if (!request) return std::unexpected(advanceError(request.error()));

  cmd.ui().Say("%s", {i18n::T("Advancing deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", terminal::EntityNameColor(labelOrId)}, {"SpaceName", terminal::EntityNameColor(session.spaceGuid)}})});
  auto body = requestBody(*request);
  if (!body) return std::unexpected(body.error());
  auto result = cmd.doRequest(session, "PUT", "/update/" + base::PathEscape(deployment.Id) + "/action/step/", nullptr,
                          *body);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  return base::ok();
}

}  // namespace

CommandEntry advanceCommand() {
  return makeCommand({"", "advance", "",
                      "Advances a deployment to the next phase.  It is not to be used when autotransition is turned "
                      "on unless the --force option is used.",
                      "  corvala sorvane advance [<label|id>]",
                      sharedHelpFlags({{"-force, -f", "Forces advancement regardless of deployment state.", false}})},
                     {.positionalArgs = 1}, defineAdvanceOptions, step);
}

}  // namespace commands
