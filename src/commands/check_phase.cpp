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
#include "terminal/color.h"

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

struct CheckPhaseOptions {
  std::string phase;
  std::string wait;
  bool quiet = false;
};

// The phase help needs initOptionTexts (commands/parse_flagset.h).
std::unique_ptr<CheckPhaseOptions> defineCheckPhaseOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CheckPhaseOptions>();
  both(flags, &o->phase, "phase", "p", "rampup", phaseHelp());
  both(flags, &o->wait, "wait", "w", "1m", waitHelp());
  both(flags, &o->quiet, "quiet", "q", false, quietHelp());
  return o;
}

Outcome check_phase(CommandTask& cmd, const Session& session, const CheckPhaseOptions& options) {
  const std::string deploymentIdOrLabelValue = session.positional.front();

  auto phaseToCheck = model::ParsePhase(options.phase);
  if (!isExpectablePhase(phaseToCheck)) {
    return base::fail(
        i18n::T("Error checking phase for deployment ({{.Value}}): phase must be one of ({{.AllowedValues}})\n",
                {{"Value", deploymentIdOrLabelValue}, {"AllowedValues", base::join(model::phaseValuesAllowed(), ", ")}}));
  }
  // Option parsing has already refused a wait that is not a duration.
  const base::Duration durationToWait = base::ParseDuration(options.wait).value_or(base::Duration(0));

  auto lookup = cmd.getDeploymentByLabelOrId(session, deploymentIdOrLabelValue);
  if (!lookup) return std::unexpected(lookup.error());
  const auto& [deployment, error] = *lookup;
  if (error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  const model::Phase current = deployment.CurrentPhase;
  if (phaseToCheck->Before(current)) {
    if (!options.quiet) {
      cmd.ui().Say("%s", {i18n::T("Current phase ({{.Current}}) after desired phase ({{.Check}})\n",
                             {{"Current", current.String()}, {"Check", phaseToCheck->String()}})});
    }
    return base::ok();
  }
  if (*phaseToCheck == current) {
    if (!options.quiet) {
      cmd.ui().Say("%s", {i18n::T("Already in expected phase ({{.Phase}})\n", {{"Phase", current.String()}})});
    }
    return base::ok();
  }
  if (!options.quiet) {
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
                 [id = deploymentIdOrLabelValue, quiet = options.quiet, startTime,
                  phase = *phaseToCheck](const model::Deployment& fresh) {
                   return phaseSeen(id, quiet, startTime, phase, fresh);
                 }};
  auto news = watchDeployment(cmd, session, std::move(plan));
  if (!news) return std::unexpected(news.error());
  if (*news) {
    cmd.debug(**news + ": " + phaseToCheck->String());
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


}  // namespace

CommandEntry checkPhaseCommand() {
  return makeCommand(
      {"", "check-phase", "",
       "Checks if the current deployment is in the expected state and current state. If the --wait option is "
       "specified, the command will wait for deployment to reach the expected phase.",
       "  corvala sorvane check-phase [<label|id>]",
       sharedHelpFlags({{"-phase, -p PHASE",
                         "Where PHASE is either rampup, test, rampdown, or final.  Sets the desired goal mapping and "
                         "group sizes.",
                         false},
                        waitHelpFlag(), justWaitHelpFlag()})},
      {.positionalArgs = 1}, defineCheckPhaseOptions, check_phase);
}

}  // namespace commands
