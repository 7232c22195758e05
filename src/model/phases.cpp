/*
 * Supplies the fixed word lists for phases, statuses and algorithms. The lists handed out by
 * reference are built on first use and live until static destruction, so callers may keep the
 * reference.
 */
#include "model/phases.h"

namespace model {

const std::vector<std::string>& PhaseNames() {
  // The position is the phase's number, which Phase::String uses as an index: value 2 gives
  // "Test". The list must keep this order and cover the range IsNamed accepts, 0 to 4.
  static const std::vector<std::string> names{"Initial", "Rampup", "Test", "Rampdown", "Final"};
  return names;
}

// Lower case and without the initial phase, so positions here are not phase numbers: position 0 is
// phase 1.
std::vector<std::string> phaseValuesAllowed() { return {"rampup", "test", "rampdown", "final"}; }

const std::vector<std::string>& Statuses() {
  static const std::vector<std::string> words{"in_progress",  "paused",      "completed",
                                              "rolling_back", "rolled_back", "failed"};
  return words;
}

const std::vector<std::string>& Algorithms() {
  static const std::vector<std::string> words{"rb", "rorb"};
  return words;
}

base::Result<Phase> ParsePhase(std::string_view) { return base::fail("not yet"); }
base::Result<std::string> ParseStatus(std::string_view) { return base::fail("not yet"); }
std::string DeploymentStatus(std::string_view status) { return std::string(status); }
std::string DeploymentStatus(const Deployment& deployment) { return DeploymentStatus(deployment.Status); }
base::Result<std::string> ParseAlgorithm(std::string_view) { return base::fail("not yet"); }
base::Result<CmdStep> NewCmdStep(Phase, Phase, const StepType&) { return base::fail("not yet"); }
base::Result<PhaseSummary> GetCurrentPhaseSummary(const DeploySummary&) { return base::fail("not yet"); }
base::Result<base::Duration> GetTimeRemaining(const DeploySummary& summary, const base::Time&) {
  return GetTimeRemaining(summary);
}
base::Result<base::Duration> GetTimeRemaining(const DeploySummary&) { return base::fail("not yet"); }

}  // namespace model
