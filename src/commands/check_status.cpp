#include <chrono>
#include <memory>
#include <optional>

#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_catalog.h"
#include "commands/option_pairs.h"
#include "commands/parse_flagset.h"
#include "commands/registry.h"
#include "commands/straight_output.h"
#include "commands/watch.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "model/lifecycle.h"
#include "render/labels.h"
#include "terminal/color.h"

namespace commands {
namespace {

// Says the refresh line of a fresh record and, once it shows the status
// waited for (`displayToReach`, the display form: "rolled_back" and
// "rolled back" both wait for "rolled back"), writes the line that says so;
// then the wait is over.
std::optional<std::string> statusSeen(CommandTask& cmd, const std::string& idOrLabel, bool quiet,
                                      std::chrono::steady_clock::time_point startTime,
                                      const std::string& statusValue, const std::string& displayToReach,
                                      const model::Deployment& updatedDeployment) {
  if (!quiet) {
    cmd.ui().Say("%s", {i18n::T(
                          "Refreshed deployment after {{.Time}}: current status = {{.Status}}, status to wait for "
                          "= {{.Value}}\n",
                          {{"Time", elapsedText(startTime)},
                           {"Status", render::ColoredDeploymentStatus(updatedDeployment)},
                           {"Value", statusValue}})});
  }
  if (model::DeploymentStatus(updatedDeployment) != displayToReach) return std::nullopt;
  if (!quiet) {
    writeStraightToStdout(i18n::T("Reached expected status ({{.Status}}) for deployment ({{.Id}})\n",
                                  {{"Status", render::ColoredDeploymentStatus(updatedDeployment)},
                                   {"Id", idOrLabel}}));
  }
  return "status reached";
}

struct CheckStatusOptions {
  std::string status;
  std::string wait;
  bool quiet = false;
};

std::unique_ptr<CheckStatusOptions> defineCheckStatusOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CheckStatusOptions>();
  both(flags, &o->status, "status", "s", "", "a deployment status such as in_progress, or rolled_back");
  both(flags, &o->wait, "wait", "w", "", waitHelp());
  both(flags, &o->quiet, "quiet", "q", false, quietHelp());
  return o;
}

Outcome check_status(CommandTask& cmd, const Session& session, const CheckStatusOptions& options) {
  const std::string deploymentIdOrLabelValue = session.positional.front();

  const std::string statusValue = options.status;
  auto statusToCheck = model::ParseStatus(statusValue);
  if (!statusToCheck) {
    return base::fail(
        i18n::T("Error checking status for deployment ({{.Id}}): status must be one of ({{.ValuesAllowed}})\n",
                {{"Id", deploymentIdOrLabelValue}, {"ValuesAllowed", base::join(model::Statuses(), ", ")}}));
  }
  // Option parsing has already refused a wait that is not a duration.
  const base::Duration durationToWait =
      options.wait.empty() ? base::Duration(0) : base::ParseDuration(options.wait).value_or(base::Duration(0));

  auto lookup = cmd.getDeploymentByLabelOrId(session, deploymentIdOrLabelValue);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
  if (error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  cmd.ui().Say("%s", {render::ColoredDeploymentStatus(deployment)});
  if (statusValue.empty()) return base::ok();

  const std::string displayToReach = model::DeploymentStatus(*statusToCheck);
  if (model::DeploymentStatus(deployment) == displayToReach) return base::ok();
  if (options.wait.empty()) return base::fail("FAILED: " + base::lineSafe(model::DeploymentStatus(deployment)));

  const auto startTime = std::chrono::steady_clock::now();
  WatchPlan plan{deploymentIdOrLabelValue, durationToWait,
                 [id = deploymentIdOrLabelValue](const std::string& readError) {
                   return i18n::T("Error checking status for deployment ({{.Id}}): {{.Err}}\n",
                                  {{"Id", id}, {"Err", readError}});
                 },
                 [&cmd, id = deploymentIdOrLabelValue, quiet = options.quiet, startTime, statusValue,
                  displayToReach](const model::Deployment& fresh) {
                   return statusSeen(cmd, id, quiet, startTime, statusValue, displayToReach, fresh);
                 }};
  auto news = watchDeployment(cmd, session, std::move(plan));
  if (!news) return std::unexpected(news.error());
  if (*news) {
    cmd.debug(**news + ": " + *statusToCheck);
    return base::ok();
  }
  return base::fail(i18n::T(
      "Error waiting for deployment ({{.Id}}) in status ({{.Status}}) to reach status ({{.Reach}}), timeout of "
      "{{.Time}} reached\n",
      {{"Id", terminal::EntityNameColor(base::lineSafe(deployment.Id))},
       {"Status", render::ColoredDeploymentStatus(deployment)},
       {"Reach", statusValue},
       {"Time", durationToWait.String()}}));
}


}  // namespace

CommandEntry checkStatusCommand() {
  return makeCommand(
      {"", "check-status", "",
       "Queries what the current deployment status is, or check if the current deployment's status matches the "
       "expected status.",
       "  corvala sorvane status [<label|id>]",
       sharedHelpFlags({waitHelpFlag(), justWaitHelpFlag(),
                        {"-phase, p PHASE",
                         "Where PHASE is either in_progress, paused, completed, rolling_back, rolled_back, or "
                         "failed.  Specifies the expected status for a deployment.",
                         false}})},
      {.positionalArgs = 1}, defineCheckStatusOptions, check_status);
}

}  // namespace commands
