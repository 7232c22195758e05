/*
 * Translates between the words users type, the words the service uses and the words shown, and
 * works out which steps are legal and how long the current phase still has. The word lists serve
 * both as accepted input and as the text of error messages, so changing a list changes both.
 * Failures are returned as results with a finished message; the time calculation passes on the
 * failure of the phase lookup it begins with.
 */
#include "model/lifecycle.h"

#include <array>
#include <utility>

#include "base/format.h"
#include "base/strings.h"

namespace model {

const std::vector<std::string>& PhaseNames() {
  // The position is the phase number: ParsePhase turns the index it finds straight into a Phase,
  // so reordering would change what each word means.
  static const std::vector<std::string> names{"Initial", "Rampup", "Test", "Rampdown", "Final"};
  return names;
}

std::vector<std::string> phaseValuesAllowed() {
  const auto& names = PhaseNames();
  std::vector<std::string> words;
  // Starts at 1 to leave out Initial, which ParsePhase nevertheless accepts.
  for (size_t i = 1; i < names.size(); ++i) words.push_back(base::toLower(names[i]));
  return words;
}

const std::vector<std::string>& Statuses() {
  static const std::vector<std::string> words{"in_progress",  "paused",      "completed",
                                              "rolling_back", "rolled_back", "failed"};
  return words;
}

const std::vector<std::string>& Algorithms() {
  static const std::vector<std::string> words{"rb", "rorb"};
  return words;
}

base::Result<Phase> ParsePhase(std::string_view phaseAsStringParam) {
  // Only the typed word is adjusted before an exact comparison: "rampup" becomes "Rampup", whereas
  // "TEST" and "rampUp" match no name. The error quotes the text as it was typed.
  const std::string titled = base::Title(phaseAsStringParam);
  const auto& names = PhaseNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (titled == names[i]) return Phase(static_cast<int64_t>(i));
  }
  return base::fail(base::Sprintf("Could not parse phase string (%s), expected to be one of (%s)",
                                  {phaseAsStringParam, base::join(names, ", ")}));
}

base::Result<std::string> ParseStatus(std::string_view statusAsStringParam) {
  // The rollback words are accepted as users see them ("rolling back") and
  // as the option help lists them ("rolling_back").
  static const std::array<std::pair<std::string_view, std::string_view>, 9> table{{
      {"", ""},
      {"rolling back", "ABORTING"},
      {"rolling_back", "ABORTING"},
      {"rolled back", "ABORTED"},
      {"rolled_back", "ABORTED"},
      {"in_progress", "IN_PROGRESS"},
      {"failed", "FAILED"},
      {"paused", "PAUSED"},
      {"completed", "COMPLETED"},
  }};
  // Exact, case-sensitive match. The error below lists only the underscore forms, though the forms
  // with a space are accepted as well.
  for (const auto& [typed, serviceWord] : table) {
    if (statusAsStringParam == typed) return std::string(serviceWord);
  }
  return base::fail(base::Sprintf("Could not parse status (%s), expected to be one of (%s)",
                                  {statusAsStringParam, base::join(Statuses(), ", ")}));
}

std::string DeploymentStatus(std::string_view status) {
  // Lower-casing first makes the two rollback comparisons independent of case; a status not known
  // here is shown in lower case rather than refused.
  std::string shown = base::toLower(status);
  if (shown == "aborting") return "rolling back";
  if (shown == "aborted") return "rolled back";
  return shown;
}

std::string DeploymentStatus(const Deployment& deployment) {
  return DeploymentStatus(deployment.Status);
}

base::Result<std::string> ParseAlgorithm(std::string_view algorithmAsStringParam) {
  for (const auto& algorithm : Algorithms()) {
    if (algorithmAsStringParam == algorithm) return algorithm;
  }
  return base::fail(
      base::Sprintf("Could not parse algorithm string (%s), expected to be one of (%s)",
                    {algorithmAsStringParam, base::join(Algorithms(), ", ")}));
}

base::Result<CmdStep> NewCmdStep(Phase fromPhase, Phase toPhase, const StepType& stepType) {
  // The order decides the message: 4 to 4 fails here as not moving forward, so the Final check
  // below is reached only for a target beyond Final, such as 4 to 5.
  if (!fromPhase.Before(toPhase)) {
    return base::fail("Illegal step specification, ToPhase must be after FromPhase");
  }
  if (fromPhase.Equal(Phase::Final)) {
    return base::fail("Illegal step specification, cannot step from final phase");
  }
  return CmdStep{fromPhase, toPhase, stepType};
}

base::Result<PhaseSummary> GetCurrentPhaseSummary(const DeploySummary& summary) {
  for (const auto& phase : summary.Phases) {
    if (phase.Id.Equal(summary.CurrentPhase)) return phase;
  }
  return base::fail(base::Sprintf("Could not get phase summary with phase (%s)",
                                  {summary.CurrentPhase.String()}));
}

base::Result<base::Duration> GetTimeRemaining(const DeploySummary& summary, const base::Time& now) {
  auto current = GetCurrentPhaseSummary(summary);
  if (!current) return std::unexpected(current.error());
  auto start = base::ParseRFC3339(current->StartTime);
  if (!start) {
    return base::fail(base::Sprintf(
        "Error in GetTimeRemaining parsing current phase summary (%s) for deployment (%s) with "
        "startime value of (%s): %s",
        {current->Id.String(), summary.Id, current->StartTime, start.error()}));
  }
  // The length is a number of seconds, so 300 is parsed as "300s"; a negative number gives a
  // negative duration.
  auto desired = base::ParseDuration(std::to_string(current->DesiredDuration) + "s");
  if (!desired) {
    return base::fail(base::Sprintf(
        "Error in GetTimeRemaining parsing duration (%d) for phase summary (%s) for deployment "
        "(%s): %s",
        {current->DesiredDuration, current->Id.String(), summary.Id, desired.error()}));
  }
  // Started at 12:00:00 with 300 s desired, at 12:01:40 this gives 200 s; with 60 s desired it
  // gives -40 s. The result is not clamped at zero.
  return start->add(*desired).sub(now);
}

base::Result<base::Duration> GetTimeRemaining(const DeploySummary& summary) {
  // The clock is read only here, so the overload with `now` gives repeatable results.
  return GetTimeRemaining(summary, base::now());
}

}  // namespace model
