/*
 * Checks the JSON that pageData makes from a running engine, down to the exact words for a phase.
 * The fixture owns a clock that moves only when told and an engine that reads it, so progress can
 * be compared exactly. A test creates deployments, advances the clock in real seconds, then parses
 * the page and looks at its fields. The last test hands pageData a record built by hand instead.
 */
#include "sim/page_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

using model::Phase;
using nlohmann::json;

class FakeClock final : public Clock {
 public:
  base::Time now() const override { return now_; }
  void advance(int64_t seconds) { now_ = base::Time::fromUnix(now_.unixSeconds() + seconds); }

 private:
  base::Time now_ = base::Time::fromUnix(1800000000);
};

// Rampup 10m, test 15m, rampdown 5m, in simulated time.
model::CmdBegin begin(const std::string& label, bool autoTransition) {
  model::CmdBegin b;
  // Together 1800 simulated seconds, which is 30 real ones at the fixture's scale of 60.
  b.Phases = {model::PhaseSpec{600, Phase::Rampup}, model::PhaseSpec{900, Phase::Test},
              model::PhaseSpec{300, Phase::Rampdown}};
  b.Label = label;
  b.GroupA = "web-v1";
  b.GroupB = "web-v2";
  b.Algorithm = "rb";
  b.AutoTransition = autoTransition;
  return b;
}

// One real second is a simulated minute.
class PageView : public ::testing::Test {
 protected:
  EngineSettings settings() {
    EngineSettings s;
    s.timeScale = 60;
    s.groupSize = 4;
    return s;
  }
  std::string create(const std::string& label, bool autoTransition, const std::string& space = "space") {
    auto created = engine.create(space, begin(label, autoTransition));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. When the
    // engine refuses, the test goes on with an empty id.
    EXPECT_TRUE(created.has_value()) << label;
    return created ? created->Id : "";
  }
  json page(const std::optional<std::string>& space = std::nullopt, size_t limit = 200) {
    // Goes through the JSON text, as a browser would, so the tests cover the encoding as well as
    // the values.
    return json::parse(pageData(engine.live(space, limit), engine.timeScale()));
  }
  // The only deployment of the only space.
  json only() {
    const json data = page();
    EXPECT_EQ(data["spaces"].size(), 1u);
    EXPECT_EQ(data["spaces"][0]["deployments"].size(), 1u);
    return data["spaces"][0]["deployments"][0];
  }
  static std::vector<std::string> phaseTexts(const json& d) {
    std::vector<std::string> texts;
    for (const auto& phase : d["phases"]) {
      texts.push_back(phase["name"].get<std::string>() + ": " + phase["state"].get<std::string>() + ", " +
                      phase["text"].get<std::string>());
    }
    return texts;
  }

  // The clock must stay declared before the engine: members are built in this order and the
  // engine's constructor takes the clock. settings() runs during that construction too, so it must
  // not read members declared after the engine.
  FakeClock clock;
  Engine engine{clock, settings()};
};

TEST_F(PageView, PhasesAndTimeLeftAreReckonedInSimulatedTime) {
  create("manual", false);
  clock.advance(6);  // 6 simulated minutes of 10
  json d = only();
  EXPECT_EQ(d["phase"], "rampup");
  // 360 of 600 simulated seconds have passed, which leaves 240.
  EXPECT_EQ(d["time_remaining"], "4m");
  EXPECT_EQ(phaseTexts(d), (std::vector<std::string>{"rampup: current, 60% of 10m", "test: to come, 15m",
                                                      "rampdown: to come, 5m"}));
  EXPECT_DOUBLE_EQ(d["phases"][0]["percent"].get<double>(), 60.0);
  EXPECT_EQ(d["phases"][1]["percent"], 0);

  // A manual phase runs over: the bar stays full, the words say so.
  clock.advance(8);
  // 14 s in all make 840 simulated seconds against a plan of 600. Without AutoTransition the
  // rampup stays current; its words stop at 99% while the bar's number reaches 100.
  d = only();
  EXPECT_EQ(d["phases"][0]["text"], "99% of 10m");
  EXPECT_EQ(d["phases"][0]["percent"], 100);
  EXPECT_EQ(d["time_remaining"], "overdue");
}

TEST_F(PageView, AnAutomaticDeploymentMovesOnAndItsFinishedPhasesTellTheirLength) {
  create("auto", true);
  clock.advance(10 + 3);  // rampup over after 10 s, then 3 simulated minutes of test
  json d = only();
  EXPECT_EQ(d["phase"], "test");
  EXPECT_EQ(d["manual"], false);
  // 13 s are 780 simulated seconds: 600 went to the rampup, and the other 180 are 20% of the
  // test's 900. The 12m left below are the remaining 720 of the current phase alone, without the
  // rampdown.
  EXPECT_EQ(phaseTexts(d), (std::vector<std::string>{"rampup: done, completed in 10m", "test: current, 20% of 15m",
                                                      "rampdown: to come, 5m"}));
  EXPECT_EQ(d["phases"][0]["percent"], 100);
  EXPECT_EQ(d["time_remaining"], "12m");
  // Both groups stand at the full groupSize during the test phase; after the rampdown the original
  // is down to 0.
  EXPECT_EQ(d["original"]["current_size"], 4);
  EXPECT_EQ(d["successor"]["current_size"], 4);

  // 33 s in all, or 1980 simulated seconds, lie past the whole plan of 1800. The page is not read
  // in between, yet each phase must report its own planned length and not the time until it was
  // looked at.
  clock.advance(15 + 5);
  d = only();
  EXPECT_EQ(d["phase"], "final");
  EXPECT_EQ(d["status_text"], "completed");
  EXPECT_EQ(d["time_remaining"], "");
  EXPECT_EQ(phaseTexts(d), (std::vector<std::string>{"rampup: done, completed in 10m", "test: done, completed in 15m",
                                                      "rampdown: done, completed in 5m"}));
  EXPECT_EQ(d["original"]["current_size"], 0);
}

TEST_F(PageView, AStoppedDeploymentsClockStandsStill) {
  struct Case {
    const char* name;
    // Returns void because ASSERT_TRUE in the lambdas needs that. A failed ASSERT leaves only the
    // lambda, so the case still runs its checks.
    std::function<void(Engine&, const std::string&)> stop;
    std::string status, statusText;
  };
  const Case cases[] = {
      {"paused", [](Engine& e, const std::string& id) { ASSERT_TRUE(e.pause("space", id)); }, "PAUSED", "paused"},
      {"rolled back",
       [](Engine& e, const std::string& id) { ASSERT_TRUE(e.abort("space", id, model::CmdAbort{Phase::Rampup})); },
       "ABORTED", "rolled back"},
      {"failed", [](Engine& e, const std::string& id) { ASSERT_TRUE(e.fail("space", id, "no quota")); }, "FAILED",
       "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = create(c.name, false);
    clock.advance(3);
    c.stop(engine, id);
    // Two simulated hours, which would carry a running rampup far past its 10m. The 30% expected
    // below is what the 3 s before the stop made: 180 of 600.
    clock.advance(120);
    const json data = page();
    // The cases share one engine and space, so deployments pile up and each has to be found by its
    // id. When none matches, this stays null and the checks below fail.
    json d;
    for (const auto& each : data["spaces"][0]["deployments"]) {
      if (each["id"] == id) d = each;
    }
    EXPECT_EQ(d["status"], c.status);
    EXPECT_EQ(d["status_text"], c.statusText);
    EXPECT_EQ(d["phases"][0]["text"], "30% of 10m");
    EXPECT_DOUBLE_EQ(d["phases"][0]["percent"].get<double>(), 30.0);
  }
}

TEST_F(PageView, SpacesInOrderEachWithItsMostRecentDeployments) {
  // Created first but expected last, so the order of spaces cannot be that of creation.
  create("b-1", false, "space-b");
  for (const char* label : {"a-1", "a-2", "a-3"}) create(label, false, "space-a");
  // The limit cuts space-a's list to its last two, oldest first, while its total still counts all
  // three.
  json data = page(std::nullopt, 2);
  EXPECT_EQ(data["time_scale"], 60);
  ASSERT_EQ(data["spaces"].size(), 2u);
  EXPECT_EQ(data["spaces"][0]["space"], "space-a");
  EXPECT_EQ(data["spaces"][0]["total"], 3);
  ASSERT_EQ(data["spaces"][0]["deployments"].size(), 2u);
  EXPECT_EQ(data["spaces"][0]["deployments"][0]["label"], "a-2");
  EXPECT_EQ(data["spaces"][0]["deployments"][1]["label"], "a-3");
  EXPECT_EQ(data["spaces"][1]["space"], "space-b");

  data = page("space-b");
  ASSERT_EQ(data["spaces"].size(), 1u);
  EXPECT_EQ(data["spaces"][0]["deployments"][0]["label"], "b-1");
  // An unknown space gives an empty list, not an error.
  EXPECT_EQ(page("nowhere")["spaces"], json::array());

  // Deleted: gone from the page, and a space left empty with it.
  ASSERT_TRUE(engine.remove("space-b", "b-1", true));
  EXPECT_EQ(page()["spaces"].size(), 1u);
}

TEST_F(PageView, TextFromUsersTravelsAsJsonStringsWithoutMarkup) {
  const std::string hostile = "<img src=x onerror=alert(1)>";
  auto b = begin(hostile, false);
  b.Description = "</script><script>alert(2)</script>";
  ASSERT_TRUE(engine.create("space", b));
  const std::string text = pageData(engine.live(std::nullopt, 200), engine.timeScale());
  // Looked at before parsing, because parsing undoes the escapes. The markup must be absent from
  // the raw text and still come back unchanged below.
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  const json d = only();
  EXPECT_EQ(d["label"], hostile);
  EXPECT_EQ(d["description"], b.Description);
}

// Not a record the engine makes; one read back from elsewhere might be.
TEST(PageViewOfARecord, PhasesWithoutRecordsShowNone) {
  LiveDeployment live;
  live.record.Status = "IN_PROGRESS";
  live.record.CurrentPhase = Phase::Rampup;
  // Only Initial and Rampup have entries. The page leaves Initial out and still gives a row to
  // rampup, test and rampdown, so the two absent ones show as missing and do not shorten the list.
  live.record.Phases = {{Phase::Initial, "", "", 0}, {Phase::Rampup, "", "", 60}};
  const json d = json::parse(pageData({LiveSpace{"space", 1, {live}}}, 1))["spaces"][0]["deployments"][0];
  ASSERT_EQ(d["phases"].size(), 3u);
  EXPECT_EQ(d["phases"][0]["state"], "current");
  EXPECT_EQ(d["phases"][0]["text"], "unknown");
  EXPECT_EQ(d["phases"][1]["state"], "missing");
  EXPECT_EQ(d["phases"][1]["text"], "No phase Test");
  EXPECT_EQ(d["phases"][2]["text"], "No phase Rampdown");
  // The record sets no algorithm, so this is a default.
  EXPECT_EQ(d["algorithm"], "rb");
}

}  // namespace
}  // namespace sim
