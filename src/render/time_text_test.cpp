/*
 * Checks the short texts that tell how long a deployment's phases have left, how far they are and
 * how long they took. The fixtures fix one moment as the clock and write start and completion
 * times as RFC 3339 text relative to it, so most expectations do not depend on when the tests run.
 * Their helpers place the records at the index of their phase number, and a test then changes a
 * status, a time or the current phase before it compares the text. The last test leaves the clock
 * out and works from the real time.
 */
#include "render/time_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/cf_colors_test_support.h"

namespace render {
namespace {

using base::Duration;
using model::Phase;

constexpr int64_t kSecond = Duration::Second;
constexpr int64_t kMinute = Duration::Minute;
constexpr int64_t kHour = Duration::Hour;

// The unit follows from the unrounded magnitude, and rounding comes after: 59.999 s is still below
// a minute, so it reads "60s" and not "1m". Hours carry one decimal below 24 h and none from there
// on. A negative time takes the unit of its absolute value and keeps its sign even when it rounds
// to zero.
TEST(FormatTimeRemaining, UnitByMagnitude) {
  const struct {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {45 * kSecond, "45s"},
      {59'999 * Duration::Millisecond, "60s"},
      {60 * kSecond, "1m"},
      {90 * kSecond, "2m"},
      {150 * kSecond, "2m"},  // 2.5 rounds to even
      {59 * kMinute + 40 * kSecond, "60m"},
      {59 * kMinute + 59 * kSecond, "60m"},
      {60 * kMinute, "1.0h"},
      {150 * kMinute, "2.5h"},
      {3 * kHour + 15 * kMinute, "3.2h"},  // 3.25 rounds to even
      {23 * kHour + 59 * kMinute, "24.0h"},
      {24 * kHour, "24h"},
      {36 * kHour, "36h"},
      {500 * Duration::Millisecond, "0s"},
      {1500 * Duration::Millisecond, "2s"},
      {-30 * kSecond, "-30s"},
      {-5 * kMinute, "-5m"},
      {-90 * kMinute, "-1.5h"},
      {-24 * kHour, "-24h"},
      {-400 * Duration::Millisecond, "-0s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTimeRemaining(Duration(c.ns)), c.text) << c.ns << "ns";
  }
}

class TimeTexts : public cf::CfColorState {
 protected:
  void SetUp() override { useColors(true); }

  const base::Time now = *base::ParseRFC3339("2016-04-07T12:00:00Z");

  // Negative seconds give a time ahead of the clock: ago(-60) is 12:01:00Z.
  std::string ago(int64_t seconds) const {
    return base::formatRFC3339(now.add(Duration::seconds(-seconds)));
  }
};

class TimeRemainingMessage : public TimeTexts {
 protected:
  // In Rampup, the phase records at the positions of their numbers.
  model::DeploySummary rampup(const std::string& start, model::PhaseDuration desired) const {
    model::DeploySummary s;
    s.Id = "d-1";
    s.Status = "IN_PROGRESS";
    s.CurrentPhase = Phase::Rampup;
    s.Phases = {phase(Phase::Initial, ago(1000), 0), phase(Phase::Rampup, start, desired)};
    s.Phases[0].CompletionTime = ago(900);
    return s;
  }
  static model::PhaseSummary phase(Phase id, const std::string& start, model::PhaseDuration desired) {
    model::PhaseSummary p;
    p.Id = id;
    p.StartTime = start;
    p.DesiredDuration = desired;
    return p;
  }
  // Remaining time `left` seconds (started 100 seconds ago).
  std::string messageFor(int64_t left) const {
    // The phase has run for 100 s, so a length of 100 + left leaves exactly `left`: -61 makes a 39
    // s phase that ended 61 s ago. Below -100 the length itself is negative, and the message must
    // still count from it.
    return GetTimeRemainingMessage2(rampup(ago(100), static_cast<model::PhaseDuration>(100 + left)),
                                    now);
  }
};

TEST_F(TimeRemainingMessage, EmptyInInitialPhaseOrOnceEnded) {
  auto s = rampup(ago(100), 300);
  s.CurrentPhase = Phase::Initial;
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "");

  for (const char* ended : {"COMPLETED", "ABORTED", "ABORTING", "FAILED"}) {
    s = rampup(ago(100), 300);
    s.Status = ended;
    EXPECT_EQ(GetTimeRemainingMessage2(s, now), "") << ended;
  }
  // The status is compared with its case: in lower case it does not count as ended, and the 200 s
  // left (300 - 100) read "3m".
  s.Status = "completed";
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "3m");
}

TEST_F(TimeRemainingMessage, CompletedPhaseWhileStillInProgress) {
  auto s = rampup(ago(100), 300);
  s.Phases[1].CompletionTime = ago(1);
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), green("complete"));
  useColors(false);
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "complete");
}

// The rows sit on both sides of each limit: zero is still shown as a time, up to a minute late is
// "finishing", up to an hour is "overdue", and one second more turns to the coloured text.
TEST_F(TimeRemainingMessage, WordsForTimeLeft) {
  const struct {
    int64_t left;
    std::string text;
  } cases[] = {
      {300, "5m"},
      {0, "0s"},
      {-1, "finishing"},
      {-30, "finishing"},
      {-60, "finishing"},
      {-61, "overdue"},
      {-600, "overdue"},
      {-3600, "overdue"},
      {-3601, magenta("long past")},
      {-7200, magenta("long past")},
  };
  for (const auto& c : cases) EXPECT_EQ(messageFor(c.left), c.text) << c.left;
}

TEST_F(TimeRemainingMessage, ErrorWhenStartTimeUnreadable) {
  EXPECT_EQ(GetTimeRemainingMessage2(rampup("", 300), now), "error");
  EXPECT_EQ(GetTimeRemainingMessage2(rampup("soon", 300), now), "error");
  auto s = rampup(ago(100), 300);
  s.Phases[1].Id = Phase::Test;  // the record at the position is for another phase
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "error");
}

TEST_F(TimeRemainingMessage, UnknownForPhaseWithoutNameOrRecord) {
  auto s = rampup(ago(100), 300);
  s.CurrentPhase = Phase::Rampdown;
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "unknown");
  s.CurrentPhase = Phase(-1);
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "unknown");

  s = rampup(ago(100), 300);
  s.CurrentPhase = Phase(5);
  // Fills the list up to index 5, so that the current phase does have a record with a readable
  // start and a length. The answer must be "unknown" all the same.
  for (int64_t id = 2; id <= 5; ++id) s.Phases.push_back(phase(Phase(id), ago(100), 300));
  EXPECT_EQ(GetTimeRemainingMessage2(s, now), "unknown");
}

class PhaseStatus : public TimeTexts {
 protected:
  // In Test; Rampup completed, Test running, Rampdown and Final to come.
  model::Deployment inTest(const std::string& testStart, model::PhaseDuration testLength) const {
    model::Deployment d;
    d.CurrentPhase = Phase::Test;
    // Rampup ran from 1200 s to 300 s ago, which is 15 minutes against a desired 10, so a text
    // made from the wrong one of the two shows up.
    d.Phases = {info(Phase::Initial, "", "", 0), info(Phase::Rampup, ago(1200), ago(300), 600),
                info(Phase::Test, testStart, "", testLength), info(Phase::Rampdown, "", "", 300),
                info(Phase::Final, "", "", 0)};
    return d;
  }
  static model::PhaseInfo info(Phase id, std::string start, std::string completion,
                               model::PhaseDuration desired) {
    return model::PhaseInfo{id, std::move(start), std::move(completion), desired};
  }
};

// The percentage is cut, not rounded: 899 of 900 s is 99.9% and reads 99%, 1 of 900 s reads 0%. It
// stops at 99% because a phase without a completion time is not done, however late it is. A length
// of zero or less has no percentage to give.
TEST_F(PhaseStatus, ProgressOfTheCurrentPhase) {
  const struct {
    std::string start;
    model::PhaseDuration desired;
    const char* text;
  } cases[] = {
      {ago(360), 900, "40% of 15m"},
      {ago(1200), 900, "99% of 15m"},
      {ago(900), 900, "99% of 15m"},
      {ago(899), 900, "99% of 15m"},
      {ago(1), 900, "0% of 15m"},
      {ago(300 * 24 * 3600), 900, "99% of 15m"},  // beyond what 32 bits hold
      {ago(-60), 900, "starting"},
      {ago(0), 900, "starting"},
      {ago(360), 0, "unknown"},
      {ago(360), -5, "unknown"},
      {"", 900, "unknown"},
      {"not a time", 900, "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhaseStatusIndicator(Phase::Test, inTest(c.start, c.desired), now), c.text)
        << c.start << " " << c.desired;
  }
}

TEST_F(PhaseStatus, CompletedEarlierAndToCome) {
  const auto d = inTest(ago(300), 900);
  EXPECT_EQ(PhaseStatusIndicator(Phase::Rampup, d, now), "completed in 15m");
  EXPECT_EQ(PhaseStatusIndicator(Phase::Rampdown, d, now), "5m");
  EXPECT_EQ(PhaseStatusIndicator(Phase::Final, d, now), "0s");
}

TEST_F(PhaseStatus, EarlierPhaseWithoutCompletionShowsProgress) {
  auto d = inTest(ago(300), 900);
  // Without a completion time a phase before the current one is treated as still running: 360 of
  // 900 s is 40%.
  d.Phases[1] = info(Phase::Rampup, ago(360), "", 900);
  EXPECT_EQ(PhaseStatusIndicator(Phase::Rampup, d, now), "40% of 15m");
  EXPECT_EQ(PhaseStatusIndicator(Phase::Initial, d, now), "unknown");
}

TEST_F(PhaseStatus, NoRecordAtThePosition) {
  auto d = inTest(ago(300), 900);
  // Takes away the record of Final, the last one; the text then names the phase asked for, or its
  // number when it has no name.
  d.Phases.pop_back();
  EXPECT_EQ(PhaseStatusIndicator(Phase::Final, d, now), "No phase Final");
  EXPECT_EQ(PhaseStatusIndicator(Phase(7), d, now), "No phase Phase(7)");
  EXPECT_EQ(PhaseStatusIndicator(Phase(-1), d, now), "No phase Phase(-1)");
  EXPECT_EQ(PhaseStatusIndicator(Phase::Initial, model::Deployment{}, now), "No phase Initial");
}

TEST_F(PhaseStatus, ClockDefaultsToNow) {
  // The real clock moves on between this line and the check. 41% is reached only at 369 s, which
  // leaves about nine seconds before a slow run would change the text.
  auto d = inTest(base::formatRFC3339Nano(base::now().add(Duration::seconds(-360))), 900);
  EXPECT_EQ(PhaseStatusIndicator(Phase::Test, d), "40% of 15m");
}

}  // namespace
}  // namespace render
