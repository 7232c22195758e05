#include <chrono>
#include <optional>

#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/straight_output.h"
#include "commands/watch.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "model/phases.h"
#include "render/labels.h"

namespace commands {
namespace {

// Says the refresh line of a fresh record and, once it shows the status
// waited for (`displayToReach`, the display form: "rolled_back" and
// "rolled back" both wait for "rolled back"), writes the line that says so;
// then the wait is over.
std::optional<std::string> statusSeen(MultiCmd& cmd, const std::string& idOrLabel, bool quiet,
                                      std::chrono::steady_clock::time_point startTime,
                                      const std::string& statusValue, const std::string& displayToReach,
                                      const model::Deployment& updatedDeployment) {
  if (!quiet) {
    cmd.ui->Say("%s", {i18n::T(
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

}  // namespace

Outcome MultiCmd::check_status() {
  base::FlagSet flags("check-status");
  auto options = defineCheckStatusOptions(flags);
  auto session = beginCommand("check-status", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string deploymentIdOrLabelValue = session->positional.front();

  const std::string statusValue = options->status;
  auto statusToCheck = model::ParseStatus(statusValue);
  if (!statusToCheck) {
    return base::fail(
        i18n::T("Error checking status for deployment ({{.Id}}): status must be one of ({{.ValuesAllowed}})\n",
                {{"Id", deploymentIdOrLabelValue}, {"ValuesAllowed", base::join(model::Statuses(), ", ")}}));
  }
  // Option parsing has already refused a wait that is not a duration.
  const base::Duration durationToWait =
      options->wait.empty() ? base::Duration(0) : base::ParseDuration(options->wait).value_or(base::Duration(0));

  auto lookup = getDeploymentByLabelOrId(*session, deploymentIdOrLabelValue);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
  if (error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  ui->Say("%s", {render::ColoredDeploymentStatus(deployment)});
  if (statusValue.empty()) return base::ok();

  const std::string displayToReach = model::DeploymentStatus(*statusToCheck);
  if (model::DeploymentStatus(deployment) == displayToReach) return base::ok();
  if (options->wait.empty()) return base::fail("FAILED: " + base::lineSafe(model::DeploymentStatus(deployment)));

  const auto startTime = std::chrono::steady_clock::now();
  WatchPlan plan{deploymentIdOrLabelValue, durationToWait,
                 [id = deploymentIdOrLabelValue](const std::string& readError) {
                   return i18n::T("Error checking status for deployment ({{.Id}}): {{.Err}}\n",
                                  {{"Id", id}, {"Err", readError}});
                 },
                 [this, id = deploymentIdOrLabelValue, quiet = options->quiet, startTime, statusValue,
                  displayToReach](const model::Deployment& fresh) {
                   return statusSeen(*this, id, quiet, startTime, statusValue, displayToReach, fresh);
                 }};
  auto news = watchDeployment(*this, *session, std::move(plan));
  if (!news) return std::unexpected(news.error());
  if (*news) {
    debug(**news + ": " + *statusToCheck);
    return base::ok();
  }
  return base::fail(i18n::T(
      "Error waiting for deployment ({{.Id}}) in status ({{.Status}}) to reach status ({{.Reach}}), timeout of "
      "{{.Time}} reached\n",
      {{"Id", EntityNameColor(base::lineSafe(deployment.Id))},
       {"Status", render::ColoredDeploymentStatus(deployment)},
       {"Reach", statusValue},
       {"Time", durationToWait.String()}}));
}

}  // namespace commands
