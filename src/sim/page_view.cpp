/*
 * Turns the engine's live spaces into the JSON that the web page draws. pageData walks the spaces,
 * deploymentView builds the view of one deployment and phaseView that of one phase. Texts about
 * time come from the render functions, which get a copy of the record moved onto a simulated clock
 * by onSimulatedClock; states and percentages are read from the record itself. The time scale
 * passed in has to be the one the engine runs with, or the lengths of finished phases come out
 * wrong.
 */
#include "sim/page_view.h"

#include <algorithm>
#include <cstdint>

#include "base/json.h"
#include "base/rfc3339.h"
#include "model/lifecycle.h"
#include "render/labels.h"
#include "render/time_text.h"

namespace sim {
namespace {

using base::Duration;
using model::Phase;

// State is "missing", "done", "current" or "to come". Percent keeps its 0 for a phase that is
// missing or to come.
struct PhaseView {
  std::string Name;
  std::string State;
  double Percent = 0;
  std::string Text;
  static constexpr std::string_view kJsonGoType = "sim.PhaseView";
  static void jsonFields(auto& r, auto& f) {
    f("Name", "name", r.Name);
    f("State", "state", r.State);
    f("Percent", "percent", r.Percent);
    f("Text", "text", r.Text);
  }
};

struct DeploymentView {
  std::string Id, Label, Description, Status, StatusText, Phase, TimeRemaining;
  std::vector<std::string> Routes;
  std::string Algorithm;
  bool Manual = false;
  model::GroupSummary Original, Successor;
  std::vector<PhaseView> Phases;
  std::vector<std::string> StatusMessages;
  static constexpr std::string_view kJsonGoType = "sim.DeploymentView";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "id", r.Id);
    f("Label", "label", r.Label);
    f("Description", "description", r.Description);
    f("Status", "status", r.Status);
    f("StatusText", "status_text", r.StatusText);
    f("Phase", "phase", r.Phase);
    f("TimeRemaining", "time_remaining", r.TimeRemaining);
    f("Routes", "routes", r.Routes);
    f("Algorithm", "algorithm", r.Algorithm);
    f("Manual", "manual", r.Manual);
    f("Original", "original", r.Original);
    f("Successor", "successor", r.Successor);
    f("Phases", "phases", r.Phases);
    f("StatusMessages", "status_messages", r.StatusMessages);
  }
};

// Total counts what the space holds, so it can be larger than the length of Deployments.
struct SpaceView {
  std::string Space;
  int64_t Total = 0;
  std::vector<DeploymentView> Deployments;
  static constexpr std::string_view kJsonGoType = "sim.SpaceView";
  static void jsonFields(auto& r, auto& f) {
    f("Space", "space", r.Space);
    f("Total", "total", r.Total);
    f("Deployments", "deployments", r.Deployments);
  }
};

struct PageData {
  double TimeScale = 1;
  std::vector<SpaceView> Spaces;
  static constexpr std::string_view kJsonGoType = "sim.PageData";
  static void jsonFields(auto& r, auto& f) {
    f("TimeScale", "time_scale", r.TimeScale);
    f("Spaces", "spaces", r.Spaces);
  }
};

// The plugin's texts read the phases' times against the clock. The page
// hands them a copy of the record on a simulated clock instead, which
// stands at kNow: the current phase began as long before as the simulated
// time spent in it, and a finished phase lasted its real length times the
// scale. A paused deployment's clock stands still.
const base::Time kNow = base::Time::fromUnix(95617584000);  // 5000-01-01T00:00:00Z

// Works on a copy, so the caller's record keeps its real times. Phases that have not started pass
// through unchanged.
model::Deployment onSimulatedClock(const LiveDeployment& live, double timeScale) {
  model::Deployment copy = live.record;
  for (auto& phase : copy.Phases) {
    if (!phase.CompletionTime.empty()) {
      const auto start = base::ParseRFC3339(phase.StartTime);
      const auto end = base::ParseRFC3339(phase.CompletionTime);
      // At a scale of 60, a phase that took 10 real seconds lasted 600 simulated ones and is shown
      // as starting ten minutes before kNow. Times that cannot be parsed give a length of zero,
      // and so does an end before its start, which saturatedNanos holds at 0.
      const Duration lasted =
          start && end ? Duration(saturatedNanos(static_cast<double>(end->sub(*start).nanoseconds()) * timeScale))
                       : Duration();
      // Subtracting from an empty Duration negates the span. The longest span, int64 max
      // nanoseconds, is about 292 years, so the start stays after the year 4700 and keeps a
      // four-digit year.
      phase.StartTime = base::formatRFC3339Nano(kNow.add(Duration() - lasted));
      // Every finished phase ends at kNow, so in the copy only the lengths of these phases mean
      // anything, not their order in time.
      phase.CompletionTime = base::formatRFC3339Nano(kNow);
    } else if (phase.Id == copy.CurrentPhase && !phase.StartTime.empty()) {
      // With 90 simulated seconds spent in the phase, it starts at 4999-12-31T23:58:30Z.
      phase.StartTime = base::formatRFC3339Nano(kNow.add(Duration() - live.phaseElapsed));
    }
  }
  return copy;
}

double percentOf(const LiveDeployment& live, const model::PhaseInfo& phase) {
  // Without a desired duration there is nothing to divide by, and the phase counts as full.
  if (phase.DesiredDuration <= 0) return 100;
  const double desired = static_cast<double>(phase.DesiredDuration) * Duration::Second;
  // 75 seconds spent out of a desired 300 give 25. A phase that outlasts its desired duration
  // stays at 100.
  return std::clamp(static_cast<double>(live.phaseElapsed.nanoseconds()) / desired * 100, 0.0, 100.0);
}

PhaseView phaseView(const LiveDeployment& live, const model::Deployment& simulated, Phase phase) {
  PhaseView view;
  view.Name = render::PhaseTypeLabel(phase);
  view.Text = render::PhaseStatusIndicator(phase, simulated, kNow);
  const auto& phases = live.record.Phases;
  // A phase's value is also its index in Phases, so this check has to come before the access
  // below. The name and text are already set, and a missing phase still shows them.
  if (phase.value >= static_cast<int64_t>(phases.size())) {
    view.State = "missing";
    return view;
  }
  const auto& info = phases[static_cast<size_t>(phase.value)];
  // Completion is tested first, so a finished phase shows as done even while the record still
  // names it as the current one.
  if (!info.CompletionTime.empty()) {
    view.State = "done";
    view.Percent = 100;
  } else if (live.record.CurrentPhase.Before(phase)) {
    view.State = "to come";
  } else {
    view.State = "current";
    view.Percent = percentOf(live, info);
  }
  return view;
}

DeploymentView deploymentView(const LiveDeployment& live, double timeScale) {
  const auto& d = live.record;
  const model::Deployment simulated = onSimulatedClock(live, timeScale);
  // Summarized from the simulated copy because the remaining time is worked out against kNow; the
  // real times would not fit that clock.
  const model::DeploySummary summary = summarize(simulated);
  DeploymentView view;
  view.Id = d.Id;
  view.Label = d.Label;
  view.Description = d.Description;
  view.Status = d.Status;
  view.StatusText = model::DeploymentStatus(d);
  view.Phase = render::PhaseTypeLabel(d.CurrentPhase);
  view.TimeRemaining = render::GetTimeRemainingMessage2(summary, kNow);
  view.Routes = d.Routes;
  view.Algorithm = d.Algorithm.empty() ? "rb" : d.Algorithm;
  view.Manual = !d.AutoTransition;
  view.Original = summary.GroupA;
  view.Successor = summary.GroupB;
  // The view holds these three phases in this order even if the record has fewer, and phaseView
  // marks the absent ones.
  for (const Phase phase : {Phase::Rampup, Phase::Test, Phase::Rampdown}) {
    view.Phases.push_back(phaseView(live, simulated, phase));
  }
  view.StatusMessages = d.StatusMessages;
  return view;
}

}  // namespace

std::string pageData(const std::vector<LiveSpace>& spaces, double timeScale) {
  PageData data;
  data.TimeScale = timeScale;
  for (const auto& space : spaces) {
    // A space without deployments still gets its entry, with an empty list.
    SpaceView view{space.space, static_cast<int64_t>(space.total), {}};
    for (const auto& live : space.deployments) view.Deployments.push_back(deploymentView(live, timeScale));
    data.Spaces.push_back(std::move(view));
  }
  return base::json::Encode(data);
}

}  // namespace sim
