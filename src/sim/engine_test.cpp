/*
 * Drives the engine through its public calls against a clock that moves only when a test advances
 * it, so phase ends can be checked to the second. The fixture gives each test a fresh clock and
 * engine, and its helpers create and read deployments in one space. Since the engine catches up
 * when it is called, a test advances the clock first and then reads or acts. Most expected numbers
 * follow from the phases that begin sets: 100, 50 and 100 seconds, ending 100, 150 and 250 seconds
 * after creation.
 */
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace sim {
namespace {

using model::Phase;

// The engine keeps a reference to its clock, so advancing this object is seen by the next engine
// call.
class FakeClock final : public Clock {
 public:
  base::Time now() const override { return now_; }
  // By whole seconds, so that centuries fit.
  void advance(int64_t seconds) { now_ = base::Time::fromUnix(now_.unixSeconds() + seconds, now_.nanosecond()); }

 private:
  // This is 2027-01-15T08:00:00Z, the base of the stamps expected below; 100 s later reads
  // 08:01:40.
  base::Time now_ = base::Time::fromUnix(1800000000);
};

// A valid request, which the refusal tests then spoil in one field at a time. Both groups have
// fixed names, since only labels have to be unique in a space.
model::CmdBegin begin(const std::string& label, bool autoTransition, const std::string& algorithm = "rb") {
  model::CmdBegin b;
  b.Phases = {model::PhaseSpec{100, Phase::Rampup}, model::PhaseSpec{50, Phase::Test},
              model::PhaseSpec{100, Phase::Rampdown}};
  b.Label = label;
  b.GroupA = "web-v1";
  b.GroupB = "web-v2";
  b.Algorithm = algorithm;
  b.AutoTransition = autoTransition;
  return b;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineSettings settings() {
    EngineSettings s;
    s.groupSize = 4;
    s.abortSeconds = 2;
    return s;
  }
  // Uses EXPECT and an empty record as fallback because ASSERT needs a function that returns void.
  // After a refusal the test goes on with an empty id.
  model::Deployment create(const std::string& label, bool autoTransition,
                           const std::string& algorithm = "rb") {
    auto created = engine.create("space", begin(label, autoTransition, algorithm));
    EXPECT_TRUE(created.has_value());
    return created.value_or(model::Deployment{});
  }
  model::Deployment read(const std::string& labelOrId) {
    auto found = engine.get("space", labelOrId);
    EXPECT_TRUE(found.has_value()) << labelOrId;
    return found.value_or(model::Deployment{});
  }
  // 0 stands for success, so that tables can list accepted and refused calls in one column.
  int refusalStatus(const Done& done) { return done ? 0 : done.error().status; }

  // Must stay above the engine: members are initialised in the order of their declaration, and the
  // engine's initialiser takes this clock.
  FakeClock clock;
  Engine engine{clock, settings()};
};

TEST_F(EngineTest, CreateAnswersAFreshDeploymentInRampup) {
  const auto d = create("blue", true);
  EXPECT_FALSE(d.Id.empty());
  EXPECT_EQ(d.Label, "blue");
  EXPECT_EQ(d.Status, "IN_PROGRESS");
  EXPECT_EQ(d.CurrentPhase, Phase::Rampup);
  EXPECT_EQ(d.Space, "space");
  // One record per phase, Initial to Final, at the index of its number.
  ASSERT_EQ(d.Phases.size(), 5u);
  for (size_t i = 0; i < d.Phases.size(); ++i) EXPECT_EQ(d.Phases[i].Id.value, static_cast<int64_t>(i));
  EXPECT_EQ(d.Phases[0].CompletionTime, "2027-01-15T08:00:00Z");
  EXPECT_EQ(d.Phases[1].StartTime, "2027-01-15T08:00:00Z");
  EXPECT_EQ(d.Phases[1].DesiredDuration, 100);
  EXPECT_EQ(d.Phases[2].StartTime, "");
  EXPECT_EQ(d.GroupA.Label, "web-v1");
  EXPECT_EQ(d.GroupA.InitialSize, 4);
  EXPECT_EQ(d.GroupA.CurrentSize, 4);
  // No time has passed, so Rampup's progress is 0 and ceil(0 * 4) leaves the new group empty.
  EXPECT_EQ(d.GroupB.CurrentSize, 0);
  EXPECT_TRUE(d.GroupA.Mapped);
}

TEST_F(EngineTest, CreateRefusesBadRequestsAndDuplicateLabels) {
  auto noGroup = begin("x", true);
  noGroup.GroupB = "";
  auto badAlgorithm = begin("x", true, "RB");
  auto badPhase = begin("x", true);
  // The second entry must have id 2, so Final there breaks the numbering.
  badPhase.Phases[1].Id = Phase::Final;
  auto negative = begin("x", true);
  negative.Phases[2].DesiredDuration = -1;
  for (const auto& bad : {noGroup, badAlgorithm, badPhase, negative}) {
    auto created = engine.create("space", bad);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().status, 400) << created.error().message;
  }
  // Malformed requests give 400, while a clash with stored state gives 409.
  create("blue", true);
  auto again = engine.create("space", begin("blue", true));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().status, 409);
  // Labels are unique per space only, and empty labels never clash.
  EXPECT_TRUE(engine.create("other", begin("blue", true)).has_value());
  create("", true);
  create("", true);
}

TEST_F(EngineTest, SpacesAreIsolatedAndLabelOrIdResolves) {
  const auto d = create("blue", true);
  EXPECT_EQ(read(d.Id).Id, d.Id);
  EXPECT_EQ(read("blue").Id, d.Id);
  auto elsewhere = engine.get("other", d.Id);
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_EQ(elsewhere.error().status, 404);
  // The failed lookup did not create the space, and listing an unknown one is not an error.
  EXPECT_TRUE(engine.list("other").empty());
  ASSERT_EQ(engine.list("space").size(), 1u);
  EXPECT_EQ(engine.list("space")[0].Label, "blue");
}

TEST_F(EngineTest, LookupsFollowDeletesAndPreferIdsToLabels) {
  // The first takes ids 1 to 3 (its own and its groups'), and for a label
  // the id the second one gets.
  const std::string fourth = "5e1a0000-0000-4000-8000-000000000004";
  const auto first = create(fourth, false);
  create("blue", false);
  const auto second = read("blue");
  ASSERT_EQ(second.Id, fourth);
  // The text now matches both the first deployment's label and the second one's id, and the id
  // wins.
  EXPECT_EQ(read(fourth).Label, "blue");
  create("green", false);

  ASSERT_TRUE(engine.remove("space", "blue", true));
  // With the second deployment gone, the same text falls through to the label index. This also
  // shows that remove took out only the deleted entry's own keys.
  EXPECT_EQ(read(fourth).Id, first.Id);
  auto gone = engine.get("space", "blue");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().status, 404);
  const auto again = create("blue", false);
  // The label is free again after the delete, but the id is new: the counter stood at 9 after
  // green and its groups, so this one is number 10.
  EXPECT_NE(again.Id, second.Id);
  EXPECT_EQ(read("blue").Id, again.Id);
  std::vector<std::string> labels;
  for (const auto& summary : engine.list("space")) labels.push_back(summary.Label);
  // The new blue comes last because the list keeps the order of creation, not the place of the
  // deleted entry.
  EXPECT_EQ(labels, (std::vector<std::string>{fourth, "green", "blue"}));
}

TEST_F(EngineTest, SeedFillsOneSpaceWithManualDeployments) {
  ASSERT_TRUE(seedDeployments(engine, "space", 3).has_value());
  const auto listed = engine.list("space");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].Label, "seed-3");
  EXPECT_TRUE(engine.list("other").empty());
  // Even numbers get rorb and odd ones rb, so seeds 1 and 2 cover both algorithms.
  const auto d = read("seed-2");
  EXPECT_FALSE(d.AutoTransition);
  EXPECT_EQ(d.Algorithm, "rorb");
  EXPECT_EQ(d.GroupB.Label, "app-2-v2");
  EXPECT_EQ(read("seed-1").Algorithm, "rb");
  // Seeding the same space again clashes on the first label.
  auto again = seedDeployments(engine, "space", 1);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().status, 409);
}

TEST_F(EngineTest, AutotransitionCompletesEachPhaseAfterItsDuration) {
  const auto id = create("blue", true).Id;
  struct Case {
    int64_t advance;
    Phase phase;
    const char* status;
  };
  // The advances add up to 99, 100, 149, 150, 250 and 1250 s, so each phase is read one second
  // before its end and exactly at it.
  const Case cases[] = {
      {99, Phase::Rampup, "IN_PROGRESS"},   {1, Phase::Test, "IN_PROGRESS"},
      {49, Phase::Test, "IN_PROGRESS"},     {1, Phase::Rampdown, "IN_PROGRESS"},
      {100, Phase::Final, "COMPLETED"},     {1000, Phase::Final, "COMPLETED"},
  };
  int64_t at = 0;
  for (const auto& c : cases) {
    clock.advance(c.advance);
    at += c.advance;
    const auto d = read(id);
    EXPECT_EQ(d.CurrentPhase, c.phase) << "at " << at;
    EXPECT_EQ(d.Status, c.status) << "at " << at;
  }
  const auto d = read(id);
  EXPECT_EQ(d.Phases[1].CompletionTime, "2027-01-15T08:01:40Z");
  EXPECT_EQ(d.Phases[2].StartTime, "2027-01-15T08:01:40Z");
  // Final starts and completes at 250 s. The 1000 s that follow leave the stamps alone, because
  // tick does not run phases of a completed deployment.
  EXPECT_EQ(d.Phases[4].StartTime, "2027-01-15T08:04:10Z");
  EXPECT_EQ(d.Phases[4].CompletionTime, "2027-01-15T08:04:10Z");
}

TEST_F(EngineTest, OneLongWaitCrossesSeveralPhasesAtTheirOwnTimes) {
  const auto id = create("blue", true).Id;
  // No read happens in between, so a single tick has to end three phases. Test must be stamped at
  // 100 + 50 = 150 s, not at the time of the read.
  clock.advance(1000);
  const auto d = read(id);
  EXPECT_EQ(d.Status, "COMPLETED");
  EXPECT_EQ(d.Phases[2].CompletionTime, "2027-01-15T08:02:30Z");
}

TEST_F(EngineTest, TimeScaleShortensThePhases) {
  FakeClock fast;
  EngineSettings s;
  // At ten simulated seconds per real one, Rampup's 100 s end after 10 real seconds, and Test and
  // Rampdown together take 15 more.
  s.timeScale = 10;
  Engine scaled(fast, s);
  const auto id = scaled.create("space", begin("blue", true))->Id;
  fast.advance(9);
  EXPECT_EQ(scaled.get("space", id)->CurrentPhase, Phase::Rampup);
  fast.advance(1);
  EXPECT_EQ(scaled.get("space", id)->CurrentPhase, Phase::Test);
  fast.advance(15);
  EXPECT_EQ(scaled.get("space", id)->CurrentPhase, Phase::Final);
}

TEST_F(EngineTest, GroupSizesFollowTheAlgorithm) {
  struct Case {
    const char* algorithm;
    int64_t advance;
    int32_t a;
    int32_t b;
  };
  // Phases last 100, 50 and 100 seconds; the original group has 4 instances.
  const Case cases[] = {
      {"rb", 0, 4, 0},     {"rb", 50, 4, 2},    {"rb", 100, 4, 4},   {"rb", 150, 4, 4},
      {"rb", 200, 2, 4},   {"rb", 250, 0, 4},   {"rorb", 0, 4, 0},   {"rorb", 25, 3, 1},
      {"rorb", 50, 2, 2},  {"rorb", 100, 0, 4}, {"rorb", 250, 0, 4},
  };
  // Each case has its own clock and engine, so the sizes come from one jump and not from a series
  // of ticks. For rb at 200 s, Rampdown is half done and floor(0.5 * 4) = 2 leaves two old
  // instances; for rorb at 25 s, ceil(0.25 * 4) = 1 has been swapped.
  for (const auto& c : cases) {
    FakeClock own;
    Engine fresh(own, settings());
    const auto id = fresh.create("space", begin("x", true, c.algorithm))->Id;
    own.advance(c.advance);
    const auto d = fresh.get("space", id).value();
    EXPECT_EQ(d.GroupA.CurrentSize, c.a) << c.algorithm << " at " << c.advance;
    EXPECT_EQ(d.GroupB.CurrentSize, c.b) << c.algorithm << " at " << c.advance;
  }
}

TEST_F(EngineTest, ManualDeploymentWaitsUntilStepped) {
  const auto id = create("manual", false).Id;
  // Far beyond Rampup's 100 s: elapsed time alone must not move a manual deployment.
  clock.advance(10000);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Rampup);
  ASSERT_TRUE(engine.step("space", id, {Phase::Rampup, Phase::Test, "normal"}));
  EXPECT_EQ(read(id).CurrentPhase, Phase::Test);
  ASSERT_TRUE(engine.step("space", id, {Phase::Test, Phase::Rampdown, "normal"}));
  // Stepping into Final completes the deployment, which removes the old group under rb.
  ASSERT_TRUE(engine.step("space", id, {Phase::Rampdown, Phase::Final, "normal"}));
  const auto d = read(id);
  EXPECT_EQ(d.Status, "COMPLETED");
  EXPECT_EQ(d.GroupA.CurrentSize, 0);
  EXPECT_EQ(d.GroupB.CurrentSize, 4);
}

TEST_F(EngineTest, StepChecksPhasesTypeAndState) {
  const auto manual = create("manual", false).Id;
  const auto automatic = create("auto", true).Id;
  struct Case {
    const char* name;
    std::string id;
    model::CmdStep step;
    int status;
  };
  // Refused steps change nothing, so the cases can share two deployments. The order matters for
  // the last one: it moves the automatic deployment to Test, and the normal step above it must
  // still find that deployment in Rampup.
  const Case cases[] = {
      {"wrong from_phase", manual, {Phase::Test, Phase::Rampdown, "normal"}, 409},
      {"skips a phase", manual, {Phase::Rampup, Phase::Rampdown, "normal"}, 409},
      {"backwards", manual, {Phase::Rampup, Phase::Initial, "normal"}, 409},
      {"unknown type", manual, {Phase::Rampup, Phase::Test, "jump"}, 400},
      {"normal on auto", automatic, {Phase::Rampup, Phase::Test, "normal"}, 409},
      {"unknown id", "nope", {Phase::Rampup, Phase::Test, "normal"}, 404},
      {"fast-forward on auto", automatic, {Phase::Rampup, Phase::Test, "fast-forward"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusalStatus(engine.step("space", c.id, c.step)), c.status) << c.name;
  }
  EXPECT_EQ(read(automatic).CurrentPhase, Phase::Test);
  // The phases of the next step are right, so its refusal comes from the paused status alone.
  ASSERT_TRUE(engine.pause("space", manual));
  EXPECT_EQ(refusalStatus(engine.step("space", manual, {Phase::Rampup, Phase::Test, "normal"})),
            409);
}

TEST_F(EngineTest, FastForwardRestartsThePhaseClock) {
  const auto id = create("auto", true).Id;
  // The step comes 10 s before Rampup would end by itself. Test then lasts its own 50 s, to 140 s
  // after creation; had the 90 s carried over, Test would have ended at the next read.
  clock.advance(90);
  ASSERT_TRUE(engine.step("space", id, {Phase::Rampup, Phase::Test, "fast-forward"}));
  clock.advance(49);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Test);
  clock.advance(1);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Rampdown);
}

TEST_F(EngineTest, PauseFreezesTheClockAndResumeContinues) {
  const auto id = create("blue", true).Id;
  clock.advance(60);
  ASSERT_TRUE(engine.pause("space", "blue"));
  EXPECT_EQ(read(id).Status, "PAUSED");
  // Longer than all phases together, so counting any of it after the resume would show at once.
  // Rampup has 60 s behind it and needs 40 more: 39 are too few and one more ends it.
  clock.advance(1000);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Rampup);
  EXPECT_EQ(refusalStatus(engine.pause("space", id)), 409);
  ASSERT_TRUE(engine.resume("space", id));
  EXPECT_EQ(refusalStatus(engine.resume("space", id)), 409);
  clock.advance(39);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Rampup);
  clock.advance(1);
  EXPECT_EQ(read(id).CurrentPhase, Phase::Test);
}

TEST_F(EngineTest, AbortRestoresTheOriginalAndFinishesShortlyAfter) {
  const auto id = create("blue", true).Id;
  clock.advance(150);
  // At 150 s the lookup first moves the deployment to Rampdown, so naming Rampup is refused
  // although no call has read it since its creation.
  EXPECT_EQ(refusalStatus(engine.abort("space", id, {Phase::Rampup})), 409);
  ASSERT_TRUE(engine.abort("space", id, {Phase::Rampdown}));
  auto d = read(id);
  EXPECT_EQ(d.Status, "ABORTING");
  EXPECT_EQ(d.GroupA.CurrentSize, 4);
  EXPECT_TRUE(d.GroupA.Mapped);
  EXPECT_EQ(d.GroupB.CurrentSize, 0);
  EXPECT_FALSE(d.GroupB.Mapped);
  clock.advance(1);
  EXPECT_EQ(read(id).Status, "ABORTING");
  clock.advance(1);
  d = read(id);
  EXPECT_EQ(d.Status, "ABORTED");
  // The phase stays where the rollback began; an aborted deployment does not go to Final.
  EXPECT_EQ(d.CurrentPhase, Phase::Rampdown);
  EXPECT_EQ(d.GroupA.CurrentSize, 4);
  EXPECT_EQ(refusalStatus(engine.abort("space", id, {Phase::Rampdown})), 409);
}

// Settings past what the options accept, as a caller of the engine could
// still give: the counts saturate instead of overflowing.
TEST(EngineClock, ExtremeSettingsKeepSizesAndTimesSound) {
  // The first scale turns one second into more nanoseconds than int64 holds, so the count
  // saturates and all phases end. At a scale of 1e6, 1e7 s make 1e22 ns, also past the limit of
  // about 9.2e18, and 1e10 s exceed it even unscaled. The two endless rollbacks saturate at about
  // 292 years and are still ABORTING a day later. Infinity and NaN are replaced by a scale of 1,
  // so the two-second rollback ends in time.
  const struct {
    const char* name;
    double timeScale;
    double abortSeconds;
    bool automatic;
    int64_t advance;        // seconds after the creation
    const char* status;     // then
    const char* afterAbort; // a day after an abort at that point; empty: not aborted
  } cases[] = {
      {"a scale past any count", 1e300, 2, true, 1, "COMPLETED", ""},
      {"a fast scale over months", 1e6, 2, false, 10000000, "IN_PROGRESS", ""},
      {"a fast scale over centuries", 1e6, 2, false, 10000000000, "IN_PROGRESS", ""},
      {"a rollback past any count", 1, 1e300, false, 10, "IN_PROGRESS", "ABORTING"},
      {"a rollback on a standing clock", 1e-300, 2, false, 10, "IN_PROGRESS", "ABORTING"},
      {"an endless scale", std::numeric_limits<double>::infinity(), 2, false, 10, "IN_PROGRESS",
       "ABORTED"},
      {"no scale at all", std::numeric_limits<double>::quiet_NaN(), 2, true, 100, "IN_PROGRESS",
       "ABORTED"},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    EngineSettings settings;
    settings.timeScale = c.timeScale;
    settings.abortSeconds = c.abortSeconds;
    Engine engine(clock, settings);
    const auto created = engine.create("space", begin("blue", c.automatic));
    ASSERT_TRUE(created.has_value()) << c.name;
    clock.advance(c.advance);
    auto d = engine.get("space", "blue").value();
    EXPECT_EQ(d.Status, c.status) << c.name;
    // The settings keep the default group size of 4, which bounds both groups.
    for (const auto* group : {&d.GroupA, &d.GroupB}) {
      EXPECT_GE(group->CurrentSize, 0) << c.name;
      EXPECT_LE(group->CurrentSize, 4) << c.name;
    }
    // No phase starts or ends before the deployment or after now.
    const base::Time from = base::Time::fromUnix(1800000000);
    for (const auto& phase : d.Phases) {
      for (const auto& stamp : {phase.StartTime, phase.CompletionTime}) {
        // Empty stamps belong to phases not reached yet and have no time to check.
        if (stamp.empty()) continue;
        const auto at = base::ParseRFC3339(stamp);
        ASSERT_TRUE(at.has_value()) << stamp;
        EXPECT_FALSE(at->before(from)) << c.name << ", phase " << phase.Id.String() << ": " << stamp;
        EXPECT_FALSE(clock.now().before(*at)) << c.name << ", phase " << phase.Id.String() << ": " << stamp;
      }
    }
    if (*c.afterAbort == 0) continue;
    // The clock has not moved since d was read, so its current phase is still the one abort
    // compares with.
    ASSERT_TRUE(engine.abort("space", d.Id, {d.CurrentPhase})) << c.name;
    clock.advance(86400);
    EXPECT_EQ(engine.get("space", d.Id)->Status, c.afterAbort) << c.name;
  }
}

TEST_F(EngineTest, DeleteRefusesUnfinishedUnlessForced) {
  const auto running = create("running", true).Id;
  const auto failed = create("failed", true).Id;
  const auto aborted = create("aborted", false).Id;
  EXPECT_EQ(refusalStatus(engine.remove("space", running, false)), 409);
  ASSERT_TRUE(engine.fail("space", failed, "disk full"));
  EXPECT_EQ(read(failed).Status, "FAILED");
  EXPECT_EQ(read(failed).StatusMessages, std::vector<std::string>{"disk full"});
  ASSERT_TRUE(engine.abort("space", aborted, {Phase::Rampup}));
  // Exactly the two seconds of abortSeconds, after which the aborted deployment counts as
  // finished. No read is needed first, since the lookup in remove ticks it.
  clock.advance(2);
  for (const auto& id : {failed, aborted}) EXPECT_TRUE(engine.remove("space", id, false)) << id;
  // Deleting twice gives 404, not 409, because the entry is gone from the index.
  EXPECT_EQ(refusalStatus(engine.remove("space", failed, false)), 404);
  EXPECT_TRUE(engine.remove("space", "running", true));
  EXPECT_TRUE(engine.list("space").empty());
}

TEST_F(EngineTest, CompletedDeploymentCanBeDeleted) {
  const auto id = create("blue", true).Id;
  // The deployment is not read at 250 s, so remove itself has to bring it to COMPLETED before it
  // checks the status; otherwise the delete without force would be refused.
  clock.advance(250);
  EXPECT_TRUE(engine.remove("space", id, false));
}

TEST(Summarize, CarriesTheListFields) {
  model::Deployment d;
  d.Id = "id";
  d.Status = "PAUSED";
  d.CurrentPhase = Phase::Test;
  // The initial and current sizes differ, 4 and 3, so that mixing them up in the summary would
  // show.
  d.GroupA = {"g", "u", "web", 4, 3, true};
  d.Phases = {{Phase::Test, "s", "c", 7}};
  const auto s = summarize(d);
  EXPECT_EQ(s.Id, "id");
  EXPECT_EQ(s.Status, "PAUSED");
  EXPECT_EQ(s.CurrentPhase, Phase::Test);
  EXPECT_EQ(s.GroupA.Label, "web");
  EXPECT_EQ(s.GroupA.CurrentSize, 3);
  ASSERT_EQ(s.Phases.size(), 1u);
  EXPECT_EQ(s.Phases[0].DesiredDuration, 7);
}

}  // namespace
}  // namespace sim
