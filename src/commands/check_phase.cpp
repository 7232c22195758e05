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

namespace commands {
namespace {

// Everything the polling task reads, fixed before it starts.
struct PhaseWatch {
  std::string deploymentIdOrLabelValue;
  bool quietValue = false;
  std::chrono::steady_clock::time_point startTime;
  model::Phase phaseToCheck;
  std::shared_ptr<WaitOverChannel> waitOverChannel;
};

bool isExpectablePhase(const base::Result<model::Phase>& phase) {
  return phase && !phase->Before(model::Phase::Rampup) && !model::Phase::Final.Before(*phase);
}

// One poll; true once the expected phase was seen and reported.
bool waitForPhase(MultiCmd& cmd, const PhaseWatch& watch) {
  auto [updatedDeployment, error] = cmd.getDeploymentByLabelOrId(watch.deploymentIdOrLabelValue);
  if (error) {
    cmd.ui->Say("%s", {cmd.FailureColor("FAILED")});
    writeStdout(i18n::T("Error checking phase for deployment ({{.Id}}): {{.Err}}\n",
                        {{"Id", watch.deploymentIdOrLabelValue}, {"Err", error->text()}}));
    base::exitProcess(1);
  }
  if (!watch.quietValue) {
    writeStdout(i18n::T(
        "Refreshed deployment after {{.Time}}: current phase = {{.Current}}, phase to wait for = {{.Phase}}\n",
        {{"Time", elapsedText(watch.startTime)},
         {"Current", updatedDeployment.CurrentPhase.String()},
         {"Phase", watch.phaseToCheck.String()}}));
  }
  if (updatedDeployment.CurrentPhase != watch.phaseToCheck) return false;
  if (!watch.quietValue) {
    writeStdout(i18n::T("Reached expected phase ({{.Phase}}) for deployment ({{.Id}})\n",
                        {{"Phase", watch.phaseToCheck.String()}, {"Id", watch.deploymentIdOrLabelValue}}));
  }
  watch.waitOverChannel->send("phase reached");
  return true;
}

}  // namespace

base::Status MultiCmd::check_phase() {
  base::FlagSet flags("check-phase");
  auto options = defineCheckPhaseOptions(flags);
  FlagSetDescriptor descriptor{"check-phase", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string deploymentIdOrLabelValue = positional->front();

  auto phaseToCheck = model::ParsePhase(options->phase);
  if (!isExpectablePhase(phaseToCheck)) {
    return base::fail(
        i18n::T("Error checking phase for deployment ({{.Value}}): phase must be one of ({{.AllowedValues}})\n",
                {{"Value", deploymentIdOrLabelValue}, {"AllowedValues", base::join(model::phaseValuesAllowed(), ", ")}}));
  }
  // Option parsing has already refused a wait that is not a duration.
  const base::Duration durationToWait = base::ParseDuration(options->wait).value_or(base::Duration(0));

  auto [deployment, error] = getDeploymentByLabelOrId(deploymentIdOrLabelValue);
  if (error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  const model::Phase current = deployment.CurrentPhase;
  if (phaseToCheck->Before(current)) {
    if (!options->quiet) {
      ui->Say("%s", {i18n::T("Current phase ({{.Current}}) after desired phase ({{.Check}})\n",
                             {{"Current", current.String()}, {"Check", phaseToCheck->String()}})});
    }
    return base::ok();
  }
  if (*phaseToCheck == current) {
    if (!options->quiet) {
      ui->Say("%s", {i18n::T("Already in expected phase ({{.Phase}})\n", {{"Phase", current.String()}})});
    }
    return base::ok();
  }
  if (!options->quiet) {
    writeStdout(i18n::T(
        "Waiting {{.Time}} for deployment ({{.Id}}) to transition from current phase ({{.Current}}) to phase "
        "({{.Phase}})\n",
        {{"Time", durationToWait.String()},
         {"Id", base::terminalSafe(deployment.Id)},
         {"Current", current.String()},
         {"Phase", phaseToCheck->String()}}));
  }

  PhaseWatch watch{deploymentIdOrLabelValue, options->quiet, std::chrono::steady_clock::now(), *phaseToCheck,
                   std::make_shared<WaitOverChannel>()};
  startPolling(pollInterval, [this, watch] { return waitForPhase(*this, watch); });
  if (auto news = awaitNews(*watch.waitOverChannel, durationToWait)) {
    debug(*news + ": " + phaseToCheck->String());
    return base::ok();
  }
  return base::fail(i18n::T(
      "Error waiting for deployment ({{.Id}}) in phase ({{.Phase}}) to reach phase ({{.Check}}), timeout of "
      "{{.Time}} reached\n",
      {{"Id", base::terminalSafe(deployment.Id)},
       {"Phase", current.String()},
       {"Check", phaseToCheck->String()},
       {"Time", durationToWait.String()}}));
}

}  // namespace commands
