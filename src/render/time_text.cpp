/*
 * Puts durations and phase progress into words. One public function describes the time left in a
 * listed deployment's current phase, another the state of any phase in the detail view, and both
 * use FormatTimeRemaining for plain lengths. Phase numbers serve as positions in the phase list
 * and are checked before use, and the current time is passed in, so the results depend only on the
 * arguments.
 */
#include "render/time_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "model/lifecycle.h"
#include "render/cf_colors.h"

namespace render {
namespace {

using base::Duration;

// Whole units plus the remainder as a fraction, so that long durations keep
// their precision.
double seconds(Duration d) {
  // For 1.5 s this adds 1 and 500000000 * 1e-9. Division and remainder both take the sign of ns,
  // so -1.5 s becomes -1 - 0.5.
  const int64_t ns = d.nanoseconds();
  return static_cast<double>(ns / Duration::Second) +
         static_cast<double>(ns % Duration::Second) * 1e-9;
}

double minutes(Duration d) {
  const int64_t ns = d.nanoseconds();
  return static_cast<double>(ns / Duration::Minute) +
         static_cast<double>(ns % Duration::Minute) * (1e-9 / 60);
}

double hours(Duration d) {
  const int64_t ns = d.nanoseconds();
  return static_cast<double>(ns / Duration::Hour) +
         static_cast<double>(ns % Duration::Hour) * (1e-9 / 60 / 60);
}

bool deploymentHasEnded(std::string_view rawStatus) {
  for (const std::string_view ended : {"COMPLETED", "ABORTED", "ABORTING", "FAILED"}) {
    if (rawStatus == ended) return true;
  }
  return false;
}

template <class Record>
const Record* recordAt(const std::vector<Record>& phases, model::Phase phase) {
  // A negative number or one past the end gives null, which callers must test. The pointer refers
  // into the vector and lasts only while that is unchanged.
  if (phase.value < 0 || phase.value >= static_cast<int64_t>(phases.size())) return nullptr;
  return &phases[static_cast<size_t>(phase.value)];
}

base::Time parseOrZero(const std::string& text) {
  return base::ParseRFC3339(text).value_or(base::Time());
}

std::string remainingInWords(Duration left) {
  const double s = seconds(left);
  // Ordered from the most negative up, since each test relies on the earlier ones having failed:
  // -4000 s is "long past", -90 s "overdue", -30 s "finishing". Exactly -3600 s is still
  // "overdue".
  if (s < -3600) return cf::BoldMagenta("long past");
  if (s < -60) return "overdue";
  if (s < 0) return "finishing";
  return FormatTimeRemaining(left);
}

// Elapsed time as a whole percentage of the desired length, truncated, below 100
// while the phase has not completed. The elapsed hundred-fold seconds are
// held in 32 bits; longer times saturate rather than wrap.
int32_t percentDone(Duration elapsed, model::PhaseDuration desired) {
  // Six minutes of a 900 s phase: 360 s becomes 36000, and 36000 / 900 gives 40. Saturation starts
  // at about 21474836 s, some 248 days.
  const double hundredfold = std::trunc(seconds(elapsed) * 100);
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  // Compared before the cast, because converting a double outside the 32-bit range is undefined.
  const int32_t scaled = hundredfold >= kMax ? std::numeric_limits<int32_t>::max()
                                             : static_cast<int32_t>(hundredfold);
  // desired must be positive; progress() makes sure of that before calling.
  const int32_t percent = scaled / desired;
  return percent >= 100 ? 99 : percent;
}

std::string progress(const model::PhaseInfo& phase, const base::Time& now) {
  const auto start = base::ParseRFC3339(phase.StartTime);
  if (!start) return "unknown";
  const Duration elapsed = now.sub(*start);
  // Comes before the check of the desired length, so a phase that has not begun reads "starting"
  // even without one.
  if (elapsed <= Duration()) return "starting";
  if (phase.DesiredDuration <= 0) return "unknown";
  return base::Sprintf("%v%% of %s", {percentDone(elapsed, phase.DesiredDuration),
                                      FormatTimeRemaining(Duration::seconds(phase.DesiredDuration))});
}

}  // namespace

std::string FormatTimeRemaining(Duration timeRemaining) {
  // The unit is chosen by size before rounding, so values just under a limit keep the smaller
  // unit: 59.6 minutes gives "60m" and 1439.9 minutes "24.0h". Using the magnitude treats negative
  // durations alike: -90 minutes gives "-1.5h".
  const double inMinutes = minutes(timeRemaining);
  const double magnitude = std::fabs(inMinutes);
  if (magnitude >= 1440) return base::Sprintf("%.0fh", {hours(timeRemaining)});
  if (magnitude >= 60) return base::Sprintf("%.1fh", {hours(timeRemaining)});
  if (magnitude >= 1) return base::Sprintf("%.0fm", {inMinutes});
  return base::Sprintf("%.0fs", {seconds(timeRemaining)});
}

std::string GetTimeRemainingMessage2(const model::DeploySummary& ds, const base::Time& now) {
  // These two cases come first, so they stay blank even when the phase record is missing.
  if (ds.CurrentPhase.Equal(model::Phase::Initial)) return "";
  if (deploymentHasEnded(ds.Status)) return "";
  // The service may send a phase without a name or without its record.
  const auto* current = recordAt(ds.Phases, ds.CurrentPhase);
  if (current == nullptr || !ds.CurrentPhase.IsNamed()) return "unknown";
  // Tested before the remaining time is computed, so a completed phase never shows as overdue or
  // as an error.
  if (!current->CompletionTime.empty()) return cf::BoldGreen("complete");
  const auto left = model::GetTimeRemaining(ds, now);
  if (!left) return "error";
  return remainingInWords(*left);
}

std::string PhaseStatusIndicator(model::Phase phaseNum, const model::Deployment& deployment,
                                 const base::Time& now) {
  const auto* phase = recordAt(deployment.Phases, phaseNum);
  if (phase == nullptr) return base::Sprintf("No phase %v", {phaseNum.String()});
  // A completion time decides the answer whatever the current phase is.
  if (!phase->CompletionTime.empty()) {
    const Duration took = parseOrZero(phase->CompletionTime).sub(parseOrZero(phase->StartTime));
    return base::Sprintf("completed in %s", {FormatTimeRemaining(took)});
  }
  // Only phases after the current one show their full length. The current phase, or an earlier one
  // without a completion time, goes on to progress().
  if (deployment.CurrentPhase.Before(phaseNum)) {
    return FormatTimeRemaining(Duration::seconds(phase->DesiredDuration));
  }
  return progress(*phase, now);
}

}  // namespace render
