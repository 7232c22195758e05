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

namespace commands {
namespace {

bool isExpectablePhase(const base::Result<model::Phase>& phase) {
  return phase && !phase->Before(model::Phase::Rampup) && !model::Phase::Final.Before(*phase);
}

// Writes the refresh line of a fresh record and, once it is in the phase
// waited for, the line that says so; then the wait is over.
std::optional<std::string> phaseSeen(const std::string& idOrLabel, bool quiet,
                                     std::chrono::steady_clock::time_point startTime, model::Phase phaseToCheck,
                                     const model::Deployment& updatedDeployment) {
  if (!quiet) {
    writeStraightToStdout(i18n::T(
        "Refreshed deployment after {{.Time}}: current phase = {{.Current}}, phase to wait for = {{.Phase}}\n",
        {{"Time", elapsedText(startTime)},
         {"Current", updatedDeployment.CurrentPhase.String()},
         {"Phase", phaseToCheck.String()}}));
  }
  if (updatedDeployment.CurrentPhase != phaseToCheck) return std::nullopt;
  if (!quiet) {
    writeStraightToStdout(i18n::T("Reached expected phase ({{.Phase}}) for deployment ({{.Id}})\n",
                                  {{"Phase", phaseToCheck.String()}, {"Id", idOrLabel}}));
  }
  return "phase reached";
}

}  // namespace

Outcome MultiCmd::check_phase() {
  base::FlagSet flags("check-phase");
  auto options = defineCheckPhaseOptions(flags);
  auto session = beginCommand("check-phase", 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string deploymentIdOrLabelValue = session->positional.front();

  auto phaseToCheck = model::ParsePhase(options->phase);
  if (!isExpectablePhase(phaseToCheck)) {
    return base::fail(
        i18n::T("Error checking phase for deployment ({{.Value}}): phase must be one of ({{.AllowedValues}})\n",
                {{"Value", deploymentIdOrLabelValue}, {"AllowedValues", base::join(model::phaseValuesAllowed(), ", ")}}));
  }
  // Option parsing has already refused a wait that is not a duration.
  const base::Duration durationToWait = base::ParseDuration(options->wait).value_or(base::Duration(0));

  auto lookup = getDeploymentByLabelOrId(*session, deploymentIdOrLabelValue);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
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
    writeStraightToStdout(i18n::T(
        "Waiting {{.Time}} for deployment ({{.Id}}) to transition from current phase ({{.Current}}) to phase "
        "({{.Phase}})\n",
        {{"Time", durationToWait.String()},
         {"Id", base::lineSafe(deployment.Id)},
         {"Current", current.String()},
         {"Phase", phaseToCheck->String()}}));
  }

  const auto startTime = std::chrono::steady_clock::now();
  WatchPlan plan{deploymentIdOrLabelValue, durationToWait,
                 [id = deploymentIdOrLabelValue](const std::string& readError) {
                   return i18n::T("Error checking phase for deployment ({{.Id}}): {{.Err}}\n",
                                  {{"Id", id}, {"Err", readError}});
                 },
                 [id = deploymentIdOrLabelValue, quiet = options->quiet, startTime,
                  phase = *phaseToCheck](const model::Deployment& fresh) {
                   return phaseSeen(id, quiet, startTime, phase, fresh);
                 }};
  auto news = watchDeployment(*this, *session, std::move(plan));
  if (!news) return std::unexpected(news.error());
  if (*news) {
    debug(**news + ": " + phaseToCheck->String());
    return base::ok();
  }
  return base::fail(i18n::T(
      "Error waiting for deployment ({{.Id}}) in phase ({{.Phase}}) to reach phase ({{.Check}}), timeout of "
      "{{.Time}} reached\n",
      {{"Id", base::lineSafe(deployment.Id)},
       {"Phase", current.String()},
       {"Check", phaseToCheck->String()},
       {"Time", durationToWait.String()}}));
}

}  // namespace commands
