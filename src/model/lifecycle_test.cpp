/*
 * Fixes the vocabulary of deployments and the exact wording of its errors, which are compared as
 * whole strings. Tables of cases cover the word conversions, with accepted and refused input kept
 * apart; small builders then make summaries with just the fields the phase lookup and the time
 * calculation read. The time tests pass a fixed instant as the current time, except for the one
 * that exercises the overload reading the clock.
 */
#include "model/lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model {
namespace {

// Comparison works on the bare number, so -1 comes before Initial although it has no name, and
// Phase(4) equals Final. IsNamed holds exactly at the two ends tested, 0 and 4, and fails one step
// beyond each.
TEST(Phase, NamesAndOrder) {
  EXPECT_EQ(Phase::Initial.String(), "Initial");
  EXPECT_EQ(Phase::Rampup.String(), "Rampup");
  EXPECT_EQ(Phase::Test.String(), "Test");
  EXPECT_EQ(Phase::Rampdown.String(), "Rampdown");
  EXPECT_EQ(Phase::Final.String(), "Final");
  EXPECT_TRUE(Phase::Rampup.Before(Phase::Test));
  EXPECT_FALSE(Phase::Test.Before(Phase::Test));
  EXPECT_TRUE(Phase(-1).Before(Phase::Initial));
  EXPECT_TRUE(Phase::Final.Equal(Phase(4)));
  EXPECT_FALSE(Phase::Final.Equal(Phase::Rampdown));
  EXPECT_TRUE(Phase::Initial.IsNamed());
  EXPECT_TRUE(Phase::Final.IsNamed());
  EXPECT_FALSE(Phase(5).IsNamed());
  EXPECT_FALSE(Phase(-1).IsNamed());
}

// A phase number outside the known range must still print, because error messages include it; the
// largest 64-bit value shows that no digits are lost.
TEST(Phase, NumberWithoutNameReadsNeutrally) {
  EXPECT_EQ(Phase(5).String(), "Phase(5)");
  EXPECT_EQ(Phase(-1).String(), "Phase(-1)");
  EXPECT_EQ(Phase(INT64_MAX).String(), "Phase(9223372036854775807)");
}

// The lists are compared with their order, since messages join them as they stand. The allowed
// phase words lack "initial".
TEST(Vocabulary, WordLists) {
  EXPECT_EQ(phaseValuesAllowed(), (std::vector<std::string>{"rampup", "test", "rampdown", "final"}));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"in_progress", "paused", "completed",
                                                  "rolling_back", "rolled_back", "failed"}));
  EXPECT_EQ(Algorithms(), (std::vector<std::string>{"rb", "rorb"}));
}

// Kept as a template with its %s, which phaseError fills in with the typed text.
constexpr const char* kPhaseError =
    "Could not parse phase string (%s), expected to be one of (Initial, Rampup, Test, Rampdown, "
    "Final)";

std::string phaseError(const std::string& typed) {
  std::string text = kPhaseError;
  // Replaces the two characters of the placeholder; the search finds the first one, and the
  // template has no other.
  return text.replace(text.find("%s"), 2, typed);
}

TEST(ParsePhase, AcceptsNameOrNameWithLowerFirstLetter) {
  const struct {
    const char* typed;
    Phase phase;
  } cases[] = {
      {"initial", Phase::Initial}, {"Initial", Phase::Initial}, {"rampup", Phase::Rampup},
      {"Rampup", Phase::Rampup},   {"test", Phase::Test},       {"Test", Phase::Test},
      {"rampdown", Phase::Rampdown}, {"final", Phase::Final},
  };
  // ASSERT_TRUE comes before the dereference because a failed result holds no phase to read.
  for (const auto& c : cases) {
    const auto phase = ParsePhase(c.typed);
    ASSERT_TRUE(phase) << c.typed;
    EXPECT_EQ(*phase, c.phase) << c.typed;
  }
}

TEST(ParsePhase, RejectsAnythingElseShowingTheTextAsTyped) {
  // Covers a space inside, before and after a word, wrong case past the first letter, empty text,
  // the printed form of an unnamed phase and a bare number. None of them is trimmed or otherwise
  // repaired, and the message must repeat each one unchanged.
  for (const char* typed : {"ramp down", "", "TEST", "rampUp", " test", "test ", "Phase(1)", "1"}) {
    const auto phase = ParsePhase(typed);
    ASSERT_FALSE(phase) << typed;
    EXPECT_EQ(phase.error().text(), phaseError(typed));
  }
}

TEST(ParseStatus, MapsTypedWordsToServiceWords) {
  const struct {
    const char* typed;
    const char* service;
  } cases[] = {
      {"", ""},
      {"rolling back", "ABORTING"},
      {"rolling_back", "ABORTING"},
      {"rolled back", "ABORTED"},
      {"rolled_back", "ABORTED"},
      {"in_progress", "IN_PROGRESS"},
      {"failed", "FAILED"},
      {"paused", "PAUSED"},
      {"completed", "COMPLETED"},
  };
  // Both spellings of each rollback word lead to the same service word, and empty input succeeds
  // with an empty result instead of an error.
  for (const auto& c : cases) {
    const auto status = ParseStatus(c.typed);
    ASSERT_TRUE(status) << c.typed;
    EXPECT_EQ(*status, c.service) << c.typed;
  }
}

TEST(ParseStatus, IsCaseSensitive) {
  // "aborted" is refused because users type "rolled back" for it, and "PAUSED" because the
  // service's own spelling is not accepted as input.
  for (const char* typed : {"Paused", "PAUSED", "in progress", "aborted", " paused"}) {
    const auto status = ParseStatus(typed);
    ASSERT_FALSE(status) << typed;
    EXPECT_EQ(status.error().text(),
              std::string("Could not parse status (") + typed +
                  "), expected to be one of (in_progress, paused, completed, rolling_back, "
                  "rolled_back, failed)");
  }
}

TEST(DeploymentStatus, LowerCasesAndNamesRollbacks) {
  const struct {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"ABORTING", "rolling back"}, {"Aborted", "rolled back"}, {"ABORTED", "rolled back"},
      {"IN_PROGRESS", "in_progress"}, {"PAUSED", "paused"},     {"COMPLETED", "completed"},
      {"FAILED", "failed"},         {"Something_New", "something_new"}, {"", ""},
  };
  // Goes through the overload taking a Deployment, which forwards to the one taking text, so both
  // are exercised. "Something_New" shows that an unknown status is only lower-cased, and the empty
  // one stays empty.
  for (const auto& c : cases) {
    Deployment d;
    d.Status = c.raw;
    EXPECT_EQ(DeploymentStatus(d), c.shown) << c.raw;
  }
}

TEST(ParseAlgorithm, ExactWordsOnly) {
  ASSERT_TRUE(ParseAlgorithm("rorb"));
  EXPECT_EQ(*ParseAlgorithm("rorb"), "rorb");
  EXPECT_EQ(*ParseAlgorithm("rb"), "rb");
  // Neither case nor a trailing space is forgiven, and unlike an empty status an empty algorithm
  // is an error.
  for (const char* typed : {"RB", "", "rb "}) {
    const auto algorithm = ParseAlgorithm(typed);
    ASSERT_FALSE(algorithm) << typed;
    EXPECT_EQ(algorithm.error().text(), std::string("Could not parse algorithm string (") + typed +
                                            "), expected to be one of (rb, rorb)");
  }
}

TEST(NewCmdStep, LegalStepsOnly) {
  const std::string backwards = "Illegal step specification, ToPhase must be after FromPhase";
  const std::string fromFinal = "Illegal step specification, cannot step from final phase";
  const struct {
    int64_t from, to;
    std::string error;
  } failures[] = {{2, 2, backwards}, {3, 1, backwards}, {4, 4, backwards}, {4, 5, fromFinal}};
  // The pair 4 to 4 breaks both rules and must report the direction, which is checked first. Only
  // 4 to 5 gets past that check and shows the message about the final phase.
  for (const auto& c : failures) {
    const auto step = NewCmdStep(Phase(c.from), Phase(c.to), "normal");
    ASSERT_FALSE(step) << c.from << "->" << c.to;
    EXPECT_EQ(step.error().text(), c.error);
  }

  // Stepping into Final is legal, only leaving it is not. The step type is carried through as
  // given.
  const auto step = NewCmdStep(Phase::Rampdown, Phase::Final, "fast-forward");
  ASSERT_TRUE(step);
  EXPECT_EQ(*step, (CmdStep{Phase::Rampdown, Phase::Final, "fast-forward"}));
  EXPECT_TRUE(NewCmdStep(Phase::Initial, Phase::Rampup, "normal"));
}

// Sets only the fields read by the functions under test. The start time is plain text and is not
// checked here, so the lookup tests can use markers such as "first".
PhaseSummary phaseSummary(Phase id, std::string start, PhaseDuration desired = 0) {
  PhaseSummary p;
  p.Id = id;
  p.StartTime = std::move(start);
  p.DesiredDuration = desired;
  return p;
}

// The fixed id "d-7" reappears in the error messages expected further down.
DeploySummary summaryIn(Phase current, std::vector<PhaseSummary> phases) {
  DeploySummary s;
  s.Id = "d-7";
  s.CurrentPhase = current;
  s.Phases = std::move(phases);
  return s;
}

// Two records share the current phase; the differing start times tell which one was returned.
TEST(GetCurrentPhaseSummary, FirstRecordOfTheCurrentPhase) {
  const auto s = summaryIn(Phase::Test, {phaseSummary(Phase::Rampup, "a"),
                                         phaseSummary(Phase::Test, "first"),
                                         phaseSummary(Phase::Test, "second")});
  const auto current = GetCurrentPhaseSummary(s);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->StartTime, "first");
}

TEST(GetCurrentPhaseSummary, MissingRecordNamesThePhase) {
  const auto none = GetCurrentPhaseSummary(summaryIn(Phase::Final, {phaseSummary(Phase::Test, "")}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "Could not get phase summary with phase (Final)");

  // With no records at all and a phase that has no name, the message still identifies it by
  // number.
  const auto odd = GetCurrentPhaseSummary(summaryIn(Phase(9), {}));
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().text(), "Could not get phase summary with phase (Phase(9))");
}

// Every test gets the same starting instant, and after() expresses the current time as seconds
// since then, so expected values are simple differences. startedAtNoon makes a summary whose
// Rampup phase began at that instant.
class TimeRemaining : public ::testing::Test {
 protected:
  const base::Time start = *base::ParseRFC3339("2016-04-07T12:00:00Z");
  base::Time after(int64_t seconds) const { return start.add(base::Duration::seconds(seconds)); }
  DeploySummary startedAtNoon(PhaseDuration desired) const {
    return summaryIn(Phase::Rampup, {phaseSummary(Phase::Rampup, "2016-04-07T12:00:00Z", desired)});
  }
};

// 300 s desired less 100 s elapsed leaves 200 s, and 60 less 100 gives -40 s: an overrun is
// reported as a negative time, not as zero or an error. A negative desired length is likewise
// taken as it is.
TEST_F(TimeRemaining, CountsDownFromDesiredLength) {
  EXPECT_EQ(GetTimeRemaining(startedAtNoon(300), after(100)), base::Duration::seconds(200));
  EXPECT_EQ(GetTimeRemaining(startedAtNoon(60), after(100)), base::Duration::seconds(-40));
  EXPECT_EQ(GetTimeRemaining(startedAtNoon(0), start), base::Duration());
  EXPECT_EQ(GetTimeRemaining(startedAtNoon(-5), start), base::Duration::seconds(-5));
}

TEST_F(TimeRemaining, HonoursZoneAndFraction) {
  // 14:00:00.25 at +02:00 is 12:00:00.25 in UTC, so the phase ends at 12:01:00.25; at 12:00:30
  // that leaves 30.25 s.
  const auto s = summaryIn(Phase::Test, {phaseSummary(Phase::Test, "2016-04-07T14:00:00.25+02:00", 60)});
  EXPECT_EQ(GetTimeRemaining(s, after(30)), base::Duration(30 * base::Duration::Second +
                                                           250 * base::Duration::Millisecond));
}

TEST_F(TimeRemaining, WithoutTheClockArgumentUsesTheCurrentTime) {
  DeploySummary s = startedAtNoon(300);
  // The phase starts at the present moment, so slightly less than 300 s should remain when the
  // clock is read again; the lower bound allows ten seconds for a slow run.
  s.Phases[0].StartTime = base::formatRFC3339Nano(base::now());
  const auto left = GetTimeRemaining(s);
  ASSERT_TRUE(left);
  EXPECT_GT(*left, base::Duration::seconds(290));
  EXPECT_LE(*left, base::Duration::seconds(300));
}

TEST_F(TimeRemaining, PassesOnMissingPhaseError) {
  // The lookup's own message arrives without the "Error in GetTimeRemaining" prefix that parse
  // failures get.
  const auto left = GetTimeRemaining(summaryIn(Phase::Test, {}), start);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().text(), "Could not get phase summary with phase (Test)");
}

TEST_F(TimeRemaining, EmptyStartTimeLeavesThePlaceholderEmpty) {
  // An empty start time is a parse failure rather than a phase that has not begun, and it shows up
  // as "()" in the message.
  const auto s = summaryIn(Phase::Test, {phaseSummary(Phase::Test, "", 60)});
  const auto left = GetTimeRemaining(s, start);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().text(),
            "Error in GetTimeRemaining parsing current phase summary (Test) for deployment (d-7) "
            "with startime value of (): parsing time \"\" as "
            "\"2006-01-02T15:04:05.999999999Z07:00\": cannot parse \"\" as \"2006\"");
}

TEST_F(TimeRemaining, UnreadableStartTime) {
  // The second value has a space where RFC 3339 parsing here expects the "T".
  for (const char* startTime : {"yesterday", "2016-04-07 12:00:00Z"}) {
    const auto s = summaryIn(Phase::Rampdown, {phaseSummary(Phase::Rampdown, startTime, 60)});
    const auto left = GetTimeRemaining(s, start);
    ASSERT_FALSE(left) << startTime;
    // The last part is taken from the parser itself, so this test pins the text put around the
    // parser's message and not its wording.
    const std::string prefix =
        std::string("Error in GetTimeRemaining parsing current phase summary (Rampdown) for "
                    "deployment (d-7) with startime value of (") +
        startTime + "): " + base::ParseRFC3339(startTime).error().text();
    EXPECT_EQ(left.error().text(), prefix);
  }
}

}  // namespace
}  // namespace model
