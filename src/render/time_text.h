#pragma once
// Durations and phase progress in words: "2.5h", "45s", "overdue",
// "complete", "40% of 15m".

#include <string>

#include "base/duration.h"
#include "base/rfc3339.h"
#include "model/deployment.h"

namespace render {

// Hours from a day upward ("36h"), hours with one decimal from an hour
// ("2.5h"), whole minutes from a minute ("2m"), else seconds ("45s"); the
// sign is kept.
std::string FormatTimeRemaining(base::Duration timeRemaining);

// The time left in the current phase of a listed deployment: empty in the
// initial phase or once the deployment has ended, "complete", "finishing",
// "overdue", "long past", a duration, "error" when the start time cannot be
// read, and "unknown" when the current phase has no name or no phase record
// at its position.
std::string GetTimeRemainingMessage2(const model::DeploySummary& ds,
                                     const base::Time& now = base::now());

// The state of one phase in the detail view: "No phase Final", "completed in
// 15m", the desired length of a phase to come, "starting", "40% of 15m", or
// "unknown" when the desired length is not positive or the start time
// cannot be read.
std::string PhaseStatusIndicator(model::Phase phaseNum, const model::Deployment& deployment,
                                 const base::Time& now = base::now());

}  // namespace render
