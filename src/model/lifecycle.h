#pragma once
// The vocabulary of a deployment's life: phase names, the status words users
// type and see, the scaling algorithms, legal steps and the time left in the
// current phase. Error texts are not translated.

#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/rfc3339.h"
#include "model/deployment.h"
#include "model/phase.h"

namespace model {

// "Initial", "Rampup", "Test", "Rampdown", "Final", indexed by phase number.
const std::vector<std::string>& PhaseNames();

// The phase words users may ask for: rampup, test, rampdown, final.
std::vector<std::string> phaseValuesAllowed();

// The status words as users type them: in_progress, paused, completed,
// rolling_back, rolled_back, failed.
const std::vector<std::string>& Statuses();

// The scaling algorithms: rb, rorb.
const std::vector<std::string>& Algorithms();

// A phase name, or the name with its first letter in lower case. On error
// the phase is Initial.
base::Result<Phase> ParsePhase(std::string_view phaseAsStringParam);

// A status word as a user types it to the service's word ("" stays "").
base::Result<std::string> ParseStatus(std::string_view statusAsStringParam);

// The display form of a service status: lower case, with aborting and
// aborted shown as "rolling back" and "rolled back".
std::string DeploymentStatus(std::string_view status);
std::string DeploymentStatus(const Deployment& deployment);

base::Result<std::string> ParseAlgorithm(std::string_view algorithmAsStringParam);

// A step request; toPhase must be after fromPhase, and Final is never left.
base::Result<CmdStep> NewCmdStep(Phase fromPhase, Phase toPhase, const StepType& stepType);

// The first phase record of the summary whose Id is its current phase.
base::Result<PhaseSummary> GetCurrentPhaseSummary(const DeploySummary& summary);

// Start of the current phase plus its desired length, minus `now`;
// negative once the desired length has passed.
base::Result<base::Duration> GetTimeRemaining(const DeploySummary& summary, const base::Time& now);
base::Result<base::Duration> GetTimeRemaining(const DeploySummary& summary);

}  // namespace model
