/*
 * Simulates deployments that move through numbered phases as scaled clock time passes. Nothing
 * here runs in the background: a deployment catches up when a call looks at it, by adding the time
 * since its last tick, ending phases that are due and working out the group sizes again. Calls
 * that touch deployments hold one mutex, and those that take a label or id go through
 * findOrRefuse, which ticks the entry before the caller checks or changes it. Deployments are kept
 * by space in order of creation, with indexes by id and label that must change together with the
 * list.
 */
#include "sim/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "model/lifecycle.h"

namespace sim {
namespace {

using model::Phase;

// IN_PROGRESS and PAUSED switch both ways, and either can go to ABORTING, which a later tick turns
// into ABORTED. Entering Final gives COMPLETED, and fail sets FAILED from whatever status it
// finds.
constexpr const char* kInProgress = "IN_PROGRESS";
constexpr const char* kPaused = "PAUSED";
constexpr const char* kCompleted = "COMPLETED";
constexpr const char* kAborting = "ABORTING";
constexpr const char* kAborted = "ABORTED";
constexpr const char* kFailed = "FAILED";

Refusal refuse(int status, std::string message) { return Refusal{status, std::move(message)}; }

std::unexpected<Refusal> refused(int status, std::string message) {
  return std::unexpected(refuse(status, std::move(message)));
}

std::string stamp(const base::Time& t) { return base::formatRFC3339Nano(t); }

// The operands are never negative here, so an overflow can only be upward and the maximum is the
// right end to stop at.
int64_t saturatedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

// Null when the deployment does not list the phase, which happens when a request gave fewer
// phases; callers skip the time stamp then.
model::PhaseInfo* phaseEntry(model::Deployment& d, Phase phase) {
  for (auto& info : d.Phases) {
    if (info.Id == phase) return &info;
  }
  return nullptr;
}

// ABORTING does not count as finished, so a plain delete has to wait until the rollback is over.
bool isFinished(const std::string& status) {
  return status == kCompleted || status == kAborted || status == kFailed;
}

model::Group newGroup(const std::string& name, const std::string& guid, const std::string& domain,
                      int32_t size) {
  model::Group g;
  g.Guid = guid;
  g.Uri = name + "." + domain;
  g.Label = name;
  g.InitialSize = size;
  g.CurrentSize = size;
  g.Mapped = size > 0;
  return g;
}

// Looks at the request alone and no engine state, so create can run it before taking the lock.
base::Status checkBegin(const model::CmdBegin& begin) {
  if (auto algorithm = model::ParseAlgorithm(begin.Algorithm); !algorithm) {
    return std::unexpected(algorithm.error());
  }
  if (begin.GroupA.empty() || begin.GroupB.empty()) {
    return base::fail("Both group_A and group_B must name a group");
  }
  if (begin.GroupA == begin.GroupB) return base::fail("group_A and group_B must differ");
  for (size_t i = 0; i < begin.Phases.size(); ++i) {
    const auto& requested = begin.Phases[i];
    // Ids must run from 1 without gaps, so the third entry (i = 2) needs id 3. This keeps the
    // stored list in phase order once Initial is put before it. An empty list passes.
    if (requested.Id.value != static_cast<int64_t>(i) + 1) {
      return base::fail(base::Sprintf("Phase entry %d must have id %d, not %d",
                                      {static_cast<int64_t>(i), static_cast<int64_t>(i) + 1,
                                       requested.Id.value}));
    }
    // A negative duration would add time in runPhases: with -10 s and nothing elapsed, 10 s would
    // carry over into the next phase. Zero is fine and means the phase is due at once.
    if (requested.DesiredDuration < 0) {
      return base::fail(base::Sprintf("Desired duration of phase %s must not be negative",
                                      {requested.Id.String()}));
    }
  }
  return base::ok();
}

}  // namespace

// Converting a double outside the range of int64_t is undefined, so both ends are cut off before
// the cast. Fractions of a nanosecond are dropped.
int64_t saturatedNanos(double nanos) {
  constexpr double kBeyond = 9223372036854775808.0;  // 2^63
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(nanos > 0)) return 0;
  if (nanos >= kBeyond) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(nanos);
}

Engine::Engine(const Clock& clock, EngineSettings settings)
    : clock_(clock), settings_(std::move(settings)) {
  // The scale is a factor in tick and a divisor in abort and runPhases, so zero, negative,
  // infinite and NaN values fall back to real time.
  if (!(settings_.timeScale > 0) || !std::isfinite(settings_.timeScale)) settings_.timeScale = 1.0;
}

// Takes no lock, since it reads only the settings and no deployment.
model::UpdateServerInfo Engine::info() const {
  return model::UpdateServerInfo{{settings_.cloudBackend}, settings_.version, ""};
}

// The caller must hold the mutex, as counter_ has no other guard. The count is padded to 12
// digits: 7 gives 5e1a0000-0000-4000-8000-000000000007. One create draws three ids, for the
// deployment and its two groups.
std::string Engine::nextId() {
  ++counter_;
  std::string digits = std::to_string(counter_);
  if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return "5e1a0000-0000-4000-8000-" + digits;
}

Outcome<model::Deployment> Engine::create(const std::string& space, const model::CmdBegin& begin) {
  if (auto checked = checkBegin(begin); !checked) return refused(400, checked.error().message);
  std::lock_guard lock(mutex_);
  const base::Time now = clock_.now();
  // Runs before an id is drawn, so a refusal leaves the counter alone. find also matches ids, so a
  // label equal to an existing id is refused too. Finished deployments hold their label until
  // removed, while deployments without a label may repeat.
  if (!begin.Label.empty() && find(space, begin.Label) != nullptr) {
    return refused(409, base::Sprintf("A deployment with label %q already exists in space %s",
                                      {begin.Label, space}));
  }
  Entry entry;
  auto& d = entry.record;
  d.Id = nextId();
  d.OrgId = settings_.org + "-guid";
  d.Org = settings_.org;
  d.SpaceId = space;
  d.Space = space;
  d.Backends = model::Backend{"corvala", "Corvala", settings_.cloudBackend};
  d.CloudBackend = settings_.cloudBackend;
  d.Label = begin.Label;
  d.Description = begin.Description;
  d.AutoTransition = begin.AutoTransition;
  d.Status = kInProgress;
  d.CurrentPhase = Phase::Rampup;
  d.Routes = {begin.GroupA + "." + settings_.domain};
  d.GroupA = newGroup(begin.GroupA, nextId(), settings_.domain, settings_.groupSize);
  d.GroupB = newGroup(begin.GroupB, nextId(), settings_.domain, 0);
  // Listed by phase number, Initial to Final, as clients index them.
  d.Phases.push_back({Phase::Initial, stamp(now), stamp(now), 0});
  for (const auto& requested : begin.Phases) d.Phases.push_back({requested.Id, "", "", requested.DesiredDuration});
  d.Phases.push_back({Phase::Final, "", "", 0});
  // A request may list no phases at all.
  if (auto* rampup = phaseEntry(d, Phase::Rampup)) rampup->StartTime = stamp(now);
  d.Algorithm = begin.Algorithm;
  entry.lastTick = now;
  // With no time set for Rampup, progress counts as 1 and group B is at full size from the start.
  updateSizes(entry);
  auto& stored = spaces_[space];
  // Both indexes store iterators into entries, so that container must keep iterators valid while
  // other elements come and go. Adding at the end keeps creation order, which live relies on to
  // show the newest.
  const auto it = stored.entries.insert(stored.entries.end(), std::move(entry));
  stored.byId.emplace(it->record.Id, it);
  if (!it->record.Label.empty()) stored.byLabel.emplace(it->record.Label, it);
  return it->record;
}

std::vector<model::DeploySummary> Engine::list(const std::string& space) {
  std::lock_guard lock(mutex_);
  std::vector<model::DeploySummary> out;
  auto it = spaces_.find(space);
  // An unknown space gives an empty list, not a refusal, and is not created by asking.
  if (it == spaces_.end()) return out;
  const base::Time now = clock_.now();
  out.reserve(it->second.entries.size());
  for (auto& entry : it->second.entries) {
    tick(entry, now);
    out.push_back(summarize(entry.record));
  }
  return out;
}

// Ticks only the deployments it returns; the others catch up when next looked at. The count covers
// the whole space, so a limit of 0 still reports how many there are.
std::vector<LiveSpace> Engine::live(const std::optional<std::string>& space, size_t limit) {
  std::lock_guard lock(mutex_);
  const base::Time now = clock_.now();
  std::vector<LiveSpace> out;
  for (auto& [name, stored] : spaces_) {
    if (space && name != *space) continue;
    // remove leaves an emptied space in the map, so such spaces are passed over here.
    if (stored.entries.empty()) continue;
    LiveSpace shown{name, stored.entries.size(), {}};
    // From the end: a long list is not walked for the few shown.
    auto it = stored.entries.end();
    // Steps back at most `limit` entries and then reads forward: with 10 entries and a limit of 3
    // it shows the 8th, 9th and 10th, in that order.
    for (size_t i = 0; i < limit && it != stored.entries.begin(); ++i) --it;
    for (; it != stored.entries.end(); ++it) {
      tick(*it, now);
      shown.deployments.push_back({it->record, base::Duration(it->phaseElapsed)});
    }
    out.push_back(std::move(shown));
  }
  return out;
}

Outcome<model::Deployment> Engine::get(const std::string& space, const std::string& labelOrId) {
  std::lock_guard lock(mutex_);
  auto entry = findOrRefuse(space, labelOrId);
  if (!entry) return std::unexpected(entry.error());
  return (*entry)->record;
}

Done Engine::step(const std::string& space, const std::string& id, const model::CmdStep& step) {
  std::lock_guard lock(mutex_);
  // The tick in here may already have moved or completed the deployment, so the checks below judge
  // its state as of now.
  auto found = findOrRefuse(space, id);
  if (!found) return std::unexpected(found.error());
  Entry& entry = **found;
  auto& d = entry.record;
  if (step.StepType != "normal" && step.StepType != "fast-forward") {
    return refused(400, base::Sprintf("Unknown step_type %q, expected normal or fast-forward",
                                      {step.StepType}));
  }
  if (d.Status != kInProgress) {
    return refused(409, base::Sprintf("Deployment %s is %s; only a deployment in progress can step",
                                      {d.Id, d.Status}));
  }
  // Makes the client name the phase it believes is current, so a step based on an outdated view is
  // refused instead of moving the deployment once more.
  if (step.FromPhase != d.CurrentPhase) {
    return refused(409, base::Sprintf("Deployment %s is in phase %s, not in from_phase %s",
                                      {d.Id, d.CurrentPhase.String(), step.FromPhase.String()}));
  }
  if (step.ToPhase.value != d.CurrentPhase.value + 1) {
    return refused(409, base::Sprintf("Illegal step from %s to %s; to_phase must be the next phase",
                                      {step.FromPhase.String(), step.ToPhase.String()}));
  }
  if (d.AutoTransition && step.StepType != "fast-forward") {
    return refused(409, base::Sprintf(
                            "Deployment %s advances by itself; only a fast-forward step moves it",
                            {d.Id}));
  }
  enterPhase(entry, step.ToPhase, clock_.now());
  // enterPhase worked out the sizes with the old phase's time, so they are redone from zero. Going
  // from Test to a 300 s Rampdown after 900 s would otherwise count as full progress and show
  // group A at 0 under rb.
  entry.phaseElapsed = 0;
  updateSizes(entry);
  return {};
}

Done Engine::abort(const std::string& space, const std::string& id, const model::CmdAbort& abort) {
  std::lock_guard lock(mutex_);
  auto found = findOrRefuse(space, id);
  if (!found) return std::unexpected(found.error());
  Entry& entry = **found;
  auto& d = entry.record;
  if (d.Status != kInProgress && d.Status != kPaused) {
    return refused(409, base::Sprintf("Deployment %s is %s and cannot be rolled back",
                                      {d.Id, d.Status}));
  }
  if (abort.FromPhase != d.CurrentPhase) {
    return refused(409, base::Sprintf("Deployment %s is in phase %s, not in from_phase %s",
                                      {d.Id, d.CurrentPhase.String(), abort.FromPhase.String()}));
  }
  const base::Time now = clock_.now();
  d.Status = kAborting;
  d.StatusMessages.push_back(
      base::Sprintf("Rollback requested in phase %s", {d.CurrentPhase.String()}));
  // These sizes last because tick recomputes them only while the status is IN_PROGRESS. The
  // current phase stays where the rollback began.
  d.GroupA.CurrentSize = d.GroupA.InitialSize;
  d.GroupA.Mapped = true;
  d.GroupB.CurrentSize = 0;
  d.GroupB.Mapped = false;
  // The delay is in simulated seconds: 30 at a time scale of 10 means 3 seconds on the clock.
  const int64_t delay = saturatedNanos(settings_.abortSeconds * 1e9 / settings_.timeScale);
  entry.abortDue = now.add(base::Duration(delay));
  // With no delay the rollback is due at this very moment, and this tick turns it into ABORTED
  // before the call returns.
  tick(entry, now);
  return {};
}

Done Engine::pause(const std::string& space, const std::string& labelOrId) {
  return switchStatus(space, labelOrId, kInProgress, kPaused, "only a deployment in progress can pause");
}

Done Engine::resume(const std::string& space, const std::string& labelOrId) {
  return switchStatus(space, labelOrId, kPaused, kInProgress, "only a paused deployment can resume");
}

// The tick in findOrRefuse runs under the old status. Pausing therefore counts the time up to now,
// and resuming drops the time spent paused. `rule` becomes the end of the refusal message.
Done Engine::switchStatus(const std::string& space, const std::string& labelOrId, std::string_view from,
                          std::string_view to, std::string_view rule) {
  std::lock_guard lock(mutex_);
  auto found = findOrRefuse(space, labelOrId);
  if (!found) return std::unexpected(found.error());
  auto& d = (*found)->record;
  if (d.Status != from) return refused(409, base::Sprintf("Deployment %s is %s; %s", {d.Id, d.Status, rule}));
  d.Status = std::string(to);
  return {};
}

Done Engine::remove(const std::string& space, const std::string& labelOrId, bool force) {
  std::lock_guard lock(mutex_);
  auto found = findOrRefuse(space, labelOrId);
  if (!found) return std::unexpected(found.error());
  const auto& d = (*found)->record;
  if (!force && !isFinished(d.Status)) {
    return refused(409, base::Sprintf(
                            "Deployment %s is %s; delete it once finished, or force the delete",
                            {d.Id, d.Status}));
  }
  auto& stored = spaces_[space];
  // The iterator is copied out before its index entry goes. The list entry is erased last because
  // `d`, whose id and label serve as keys, lives inside it.
  const auto it = stored.byId.at(d.Id);
  stored.byId.erase(d.Id);
  if (!d.Label.empty()) stored.byLabel.erase(d.Label);
  stored.entries.erase(it);
  return {};
}

Done Engine::fail(const std::string& space, const std::string& labelOrId,
                  const std::string& message) {
  std::lock_guard lock(mutex_);
  auto found = findOrRefuse(space, labelOrId);
  if (!found) return std::unexpected(found.error());
  auto& d = (*found)->record;
  // Sizes and phase stay as they were, since later ticks pass over a failed deployment. Each
  // further call adds another message.
  d.Status = kFailed;
  d.StatusMessages.push_back(message.empty() ? "Deployment failed" : message);
  return {};
}

// Does not tick and needs the mutex held. An id match wins over a label match. The pointer leads
// into the stored entry, so it must not be used after the lock is released or the entry removed.
Engine::Entry* Engine::find(const std::string& space, const std::string& labelOrId) {
  auto it = spaces_.find(space);
  if (it == spaces_.end()) return nullptr;
  const Space& stored = it->second;
  if (auto byId = stored.byId.find(labelOrId); byId != stored.byId.end()) return &*byId->second;
  if (auto byLabel = stored.byLabel.find(labelOrId); byLabel != stored.byLabel.end()) {
    return &*byLabel->second;
  }
  return nullptr;
}

Outcome<Engine::Entry*> Engine::findOrRefuse(const std::string& space,
                                             const std::string& labelOrId) {
  Entry* entry = find(space, labelOrId);
  if (entry == nullptr) {
    return refused(404, base::Sprintf("No deployment with label or id %q in space %s",
                                      {labelOrId, space}));
  }
  tick(*entry, clock_.now());
  return entry;
}

// Gives the current phase's length in simulated nanoseconds, so 300 s becomes 300,000,000,000. A
// phase that is not listed has length 0, and a deployment that advances by itself leaves it at the
// next tick.
int64_t Engine::desiredNanos(const Entry& entry) const {
  for (const auto& info : entry.record.Phases) {
    if (info.Id == entry.record.CurrentPhase) {
      return static_cast<int64_t>(info.DesiredDuration) * base::Duration::Second;
    }
  }
  return 0;
}

void Engine::tick(Entry& entry, const base::Time& now) const {
  auto& d = entry.record;
  // The due moment itself counts as reached.
  if (d.Status == kAborting && !now.before(entry.abortDue)) d.Status = kAborted;
  if (d.Status == kInProgress) {
    // A clock that went back adds nothing instead of taking progress away. phaseElapsed is
    // simulated time: 2 real seconds at a scale of 60 add 120 s.
    const int64_t real = std::max<int64_t>(0, now.sub(entry.lastTick).nanoseconds());
    entry.phaseElapsed = saturatedSum(
        entry.phaseElapsed, saturatedNanos(static_cast<double>(real) * settings_.timeScale));
    // Has to come before lastTick moves, because runPhases reads it to learn how far back a phase
    // may have ended.
    if (d.AutoTransition) runPhases(entry, now);
    // Needed even after enterPhase set the sizes, since runPhases changes phaseElapsed after that
    // call.
    updateSizes(entry);
  }
  // Moves in every status, so time spent paused is never credited after a resume.
  entry.lastTick = now;
}

void Engine::runPhases(Entry& entry, const base::Time& now) const {
  auto& d = entry.record;
  // Phases end within the span since the last tick: earlier, they would
  // have ended then.
  const int64_t since = std::max<int64_t>(0, now.sub(entry.lastTick).nanoseconds());
  // One tick may cross several phases. With 300, 900 and 300 s phases, 1600 s elapsed in Rampup
  // leaves 1300 s, then 400 s, then 100 s on reaching Final, where the loop stops.
  while (d.CurrentPhase.Before(Phase::Final) && entry.phaseElapsed >= desiredNanos(entry)) {
    // The time beyond the phase's end carries over. At a scale of 10, 320 s in a 300 s phase
    // leaves 20 s, so the change is stamped 2 real seconds before now and the next phase starts
    // with 20 s behind it.
    const int64_t over = entry.phaseElapsed - desiredNanos(entry);
    const int64_t back =
        std::min(since, saturatedNanos(static_cast<double>(over) / settings_.timeScale));
    enterPhase(entry, Phase(d.CurrentPhase.value + 1), now.add(base::Duration(-back)));
    entry.phaseElapsed = over;
  }
}

// Leaves phaseElapsed alone; both callers set it afterwards and then need the sizes computed
// again. Final takes no time, so it starts and completes with the same stamp.
void Engine::enterPhase(Entry& entry, Phase next, const base::Time& at) const {
  auto& d = entry.record;
  if (auto* current = phaseEntry(d, d.CurrentPhase)) current->CompletionTime = stamp(at);
  d.CurrentPhase = next;
  if (auto* entered = phaseEntry(d, next)) entered->StartTime = stamp(at);
  if (next == Phase::Final) {
    if (auto* final = phaseEntry(d, next)) final->CompletionTime = stamp(at);
    d.Status = kCompleted;
  }
  updateSizes(entry);
}

// rb starts the whole successor beside the original before removing it;
// rorb swaps one instance at a time, so the original is gone after Rampup.
void Engine::updateSizes(Entry& entry) const {
  auto& d = entry.record;
  // Group A's initial size is also the target for group B, whose own initial size is 0.
  const int32_t n = d.GroupA.InitialSize;
  const int64_t desired = desiredNanos(entry);
  // A phase without length counts as complete, which also avoids dividing by zero.
  const double progress =
      desired <= 0 ? 1.0
                   : std::min(1.0, static_cast<double>(entry.phaseElapsed) /
                                       static_cast<double>(desired));
  // Rounded up here but down for Rampdown, so new instances appear early and old ones leave late.
  // With 4 instances at 30%, 1.2 becomes 2 started in Rampup, but only 1 removed in Rampdown.
  const auto done = static_cast<int32_t>(std::ceil(progress * n));
  const int64_t phase = d.CurrentPhase.value;
  int32_t a = n;
  int32_t b = n;
  if (d.Algorithm == "rorb") {
    if (phase <= Phase::Rampup.value) b = done;
    // The two groups together stay at n: with n = 4 and two started, two of the original remain.
    a = n - b;
  } else {
    if (phase <= Phase::Rampup.value) b = done;
    if (phase == Phase::Rampdown.value) a = n - static_cast<int32_t>(std::floor(progress * n));
    if (phase >= Phase::Final.value) a = 0;
  }
  d.GroupA.CurrentSize = a;
  d.GroupB.CurrentSize = b;
  // Group A loses its route on entering Rampdown, while its instances are still being removed;
  // under rb both groups are mapped during Test.
  d.GroupA.Mapped = phase < Phase::Rampdown.value && a > 0;
  d.GroupB.Mapped = b > 0;
}

// Stops at the first refusal and keeps what was created before it. The labels are fixed, so
// seeding the same space again is refused with 409 while seed-1 still exists.
Done seedDeployments(Engine& engine, const std::string& space, int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    model::CmdBegin begin;
    begin.Phases = {model::PhaseSpec{300, Phase::Rampup}, model::PhaseSpec{900, Phase::Test},
                    model::PhaseSpec{300, Phase::Rampdown}};
    begin.Label = "seed-" + n;
    begin.Description = "seeded deployment " + n;
    begin.GroupA = "app-" + n + "-v1";
    begin.GroupB = "app-" + n + "-v2";
    // Odd numbers use rb and even ones rorb, so two or more seeds show both ways of replacing
    // instances.
    begin.Algorithm = i % 2 == 0 ? "rorb" : "rb";
    if (auto created = engine.create(space, begin); !created) {
      return std::unexpected(created.error());
    }
  }
  return {};
}

// Copies the record as it stands, so the caller ticks it first. The algorithm, the AutoTransition
// flag and the status messages are not copied; get returns those.
model::DeploySummary summarize(const model::Deployment& d) {
  model::DeploySummary s;
  s.Id = d.Id;
  s.Label = d.Label;
  s.Description = d.Description;
  s.Status = d.Status;
  s.OrgId = d.OrgId;
  s.Org = d.Org;
  s.SpaceId = d.SpaceId;
  s.Space = d.Space;
  s.GroupA = {d.GroupA.Label, d.GroupA.InitialSize, d.GroupA.CurrentSize, d.GroupA.Mapped};
  s.GroupB = {d.GroupB.Label, d.GroupB.InitialSize, d.GroupB.CurrentSize, d.GroupB.Mapped};
  for (const auto& p : d.Phases) {
    s.Phases.push_back({p.Id, p.StartTime, p.CompletionTime, p.DesiredDuration});
  }
  s.Backends = d.Backends;
  s.Routes = d.Routes;
  s.CurrentPhase = d.CurrentPhase;
  return s;
}

}  // namespace sim
