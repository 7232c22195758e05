#include <chrono>
#include <memory>

#include "base/process.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/watch.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "model/phases.h"
#include "render/labels.h"

namespace commands {
namespace {

// Everything the polling task reads, fixed before it starts.
struct StatusWatch {
  std::string deploymentIdOrLabelValue;
  bool quietValue = false;
  std::chrono::steady_clock::time_point startTime;
  std::string statusValue;
  // The display form the deployment must show: "rolled_back" and
  // "rolled back" both wait for "rolled back".
  std::string displayToReach;
  std::shared_ptr<WaitOverChannel> waitOverChannel;
};

// One poll; true once the expected status was seen and reported.
bool waitForStatus(MultiCmd& cmd, const StatusWatch& watch) {
  auto [updatedDeployment, error] = cmd.getDeploymentByLabelOrId(watch.deploymentIdOrLabelValue);
  if (error) {
    cmd.ui->Say("%s", {cmd.FailureColor("FAILED")});
    writeStdout(i18n::T("Error checking status for deployment ({{.Id}}): {{.Err}}\n",
                        {{"Id", watch.deploymentIdOrLabelValue}, {"Err", error->text()}}));
    base::exitProcess(1);
  }
  if (!watch.quietValue) {
    cmd.ui->Say("%s", {i18n::T(
                          "Refreshed deployment after {{.Time}}: current status = {{.Status}}, status to wait for "
                          "= {{.Value}}\n",
                          {{"Time", elapsedText(watch.startTime)},
                           {"Status", render::ColoredDeploymentStatus(updatedDeployment)},
                           {"Value", watch.statusValue}})});
  }
  if (model::DeploymentStatus(updatedDeployment) != watch.displayToReach) return false;
  if (!watch.quietValue) {
    writeStdout(i18n::T("Reached expected status ({{.Status}}) for deployment ({{.Id}})\n",
                        {{"Status", render::ColoredDeploymentStatus(updatedDeployment)},
                         {"Id", watch.deploymentIdOrLabelValue}}));
  }
  watch.waitOverChannel->send("status reached");
  return true;
}

}  // namespace

base::Status MultiCmd::check_status() {
  base::FlagSet flags("check-status");
  auto options = defineCheckStatusOptions(flags);
  FlagSetDescriptor descriptor{"check-status", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string deploymentIdOrLabelValue = positional->front();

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

  auto [deployment, error] = getDeploymentByLabelOrId(deploymentIdOrLabelValue);
  if (error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  ui->Say("%s", {render::ColoredDeploymentStatus(deployment)});
  if (statusValue.empty()) return base::ok();

  const std::string displayToReach = model::DeploymentStatus(*statusToCheck);
  if (model::DeploymentStatus(deployment) == displayToReach) return base::ok();
  if (options->wait.empty()) return base::fail("FAILED: " + base::terminalSafe(model::DeploymentStatus(deployment)));

  StatusWatch watch{deploymentIdOrLabelValue, options->quiet, std::chrono::steady_clock::now(), statusValue,
                    displayToReach, std::make_shared<WaitOverChannel>()};
  startPolling(pollInterval, [this, watch] { return waitForStatus(*this, watch); });
  if (auto news = awaitNews(*watch.waitOverChannel, durationToWait)) {
    debug(*news + ": " + *statusToCheck);
    return base::ok();
  }
  return base::fail(i18n::T(
      "Error waiting for deployment ({{.Id}}) in status ({{.Status}}) to reach status ({{.Reach}}), timeout of "
      "{{.Time}} reached\n",
      {{"Id", EntityNameColor(base::terminalSafe(deployment.Id))},
       {"Status", render::ColoredDeploymentStatus(deployment)},
       {"Reach", statusValue},
       {"Time", durationToWait.String()}}));
}

}  // namespace commands
