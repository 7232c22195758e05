// check-phase and check-status through the real plugin: the answers that
// need no waiting, the time-outs, and one real wait against the simulator,
// which lasts a whole ten-second poll. The polling itself is tested in
// process with a short interval (src/commands/watch_test.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "plugin_session.h"
#include "service/client.h"
#include "service/test_server.h"
#include "sim_process.h"

namespace {

using testing_support::PluginSession;
using testing_support::ProcessResult;
using testing_support::SimProcess;

// Returns null after a failed start, with the failure already recorded, so a caller should check
// before using it. EXPECT is needed here because ASSERT cannot be used in a function that returns
// a value.
std::unique_ptr<SimProcess> startSimulator(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"--token=" + PluginSession::token()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::string error;
  auto sim = SimProcess::start(args, &error);
  EXPECT_TRUE(sim) << error;
  return sim;
}

// Calls the simulator directly, as another user of the service would.
nlohmann::json callService(const SimProcess& sim, const std::string& method, const std::string& rest,
                           std::optional<std::string> body = {}) {
  // rest is relative to the space, as in "/update/", so paths outside the space cannot be reached
  // through this helper.
  auto request =
      service::NewRequest(method, sim.endpoint() + "/v1/" + PluginSession::spaceGuid() + rest, std::move(body));
  EXPECT_TRUE(request);
  request->header.Set("Authorization", "bearer " + PluginSession::token());
  auto response = service::Do(*request);
  EXPECT_TRUE(response && response->statusCode < 300)
      << method << " " << rest << ": " << (response ? response->body.str() : response.error().text());
  if (!response || response->body.empty()) return {};
  return nlohmann::json::parse(response->body.str(), nullptr, false);
}

// The label is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
// Returns the new id, or an empty string if the answer has none.
std::string createDeployment(const SimProcess& sim, const std::string& label, bool automatic, int rampup = 300) {
  const std::string body = R"({"phases":[{"desired_duration":)" + std::to_string(rampup) +
                           R"(,"id":1},{"desired_duration":900,"id":2},{"desired_duration":300,"id":3}],"label":")" +
                           label + R"(","group_a":"app-a","group_b":"app-b","algorithm":"rb","autotransition":)" +
                           (automatic ? "true" : "false") + "}";
  return callService(sim, "POST", "/update/", body).value("_id", "");
}

// Moves on by one phase: from 1 gives to_phase 2, which takes a deployment from rampup to test.
// from must be the phase it is in.
void stepTo(const SimProcess& sim, const std::string& id, int from) {
  callService(sim, "PUT", "/update/" + id + "/action/step/",
              R"({"from_phase":)" + std::to_string(from) + R"(,"to_phase":)" + std::to_string(from + 1) +
                  R"(,"step_type":"normal"})");
}

const std::string kIndicatorPhase =
    "Performing sorvane-check-phase command in org example-org / space development as jane.doe@example.com...\n";
const std::string kIndicatorStatus =
    "Performing sorvane-check-status command in org example-org / space development as jane.doe@example.com...\n";

class Watching : public ::testing::Test {
 protected:
  // One simulator serves all tests of this fixture, which saves a start per test. Its deployments
  // stay from one test to the next, so labels must differ between tests. release() hands ownership
  // to the raw pointer, and TearDownTestSuite() deletes it.
  static void SetUpTestSuite() { sim = startSimulator({"--abort-seconds=0"}).release(); }
  static void TearDownTestSuite() {
    delete sim;
    sim = nullptr;
  }
  static SimProcess* sim;

  // Builds a new session for each run, so the runs share the simulator but no session object.
  ProcessResult run(const std::vector<std::string>& args) { return PluginSession(sim->endpoint()).run(args); }
};
SimProcess* Watching::sim = nullptr;

struct Case {
  std::string name;
  std::vector<std::string> args;  // "ID" stands for the deployment's id
  std::string out;                // "ID" likewise
  int status;
};

// Replaces an argument only if it is exactly "ID"; an argument that merely contains those letters
// stays as it is.
std::vector<std::string> withId(std::vector<std::string> args, const std::string& id) {
  for (auto& a : args) {
    if (a == "ID") a = id;
  }
  return args;
}

std::string withId(std::string text, const std::string& id) {
  // The search goes on behind the inserted id, so letters within the id are not replaced in turn.
  // With a match at 5 and an id of 36 characters it resumes at 41.
  for (auto at = text.find("ID"); at != std::string::npos; at = text.find("ID", at + id.size())) {
    text.replace(at, 2, id);
  }
  return text;
}

TEST_F(Watching, AnswersThatNeedNoPolling) {
  // A manual deployment stepped into its test phase, and one rolled back.
  const std::string manual = createDeployment(*sim, "manual-test", false);
  // In phase test the deployment has rampup behind it and final ahead, which gives the cases below
  // a phase that is reached, one that is past and one still to come.
  stepTo(*sim, manual, 1);
  const std::string aborted = createDeployment(*sim, "aborted", false);
  // This one was not stepped, so it is still in phase 1 when it is aborted.
  callService(*sim, "PUT", "/update/" + aborted + "/action/abort/", R"({"from_phase":1})");
  // Rolled back once the simulator next looks at it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reads through the service until the rollback shows, for ten seconds at most, because the cases
  // below expect "rolled back" from their first read.
  while (callService(*sim, "GET", "/update/aborted/").value("status", "") != "ABORTED" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // A phase already reached or passed counts as success, with status 0. A wait of 0s fails after
  // the first read, and the time is printed as "0" without a unit. Quiet mode drops the indicator
  // and progress lines but keeps the time-out error. Without --status, check-status just prints
  // what it read; with a status that differs and no wait, it fails at once. Both spellings of
  // rolled back match, and rolling_back does not.
  const std::vector<Case> cases{
      {"already there", {"check-phase", "manual-test", "--phase", "test"},
       kIndicatorPhase + "Already in expected phase (Test)\n\n", 0},
      {"already there, quiet", {"check-phase", "manual-test", "-p", "test", "-q"}, "", 0},
      {"past it", {"check-phase", "manual-test", "--phase", "rampup"},
       kIndicatorPhase + "Current phase (Test) after desired phase (Rampup)\n\n", 0},
      {"past it, by id", {"check-phase", "ID", "-p", "rampup", "-q"}, "", 0},
      {"wait of zero", {"check-phase", "manual-test", "--phase", "final", "--wait", "0s"},
       kIndicatorPhase +
           "Waiting 0 for deployment (ID) to transition from current phase (Test) to phase (Final)\n"
           "Error waiting for deployment (ID) in phase (Test) to reach phase (Final), timeout of 0 reached\n\n",
       1},
      {"wait of zero, quiet", {"check-phase", "manual-test", "-p", "final", "-w", "0s", "-q"},
       "Error waiting for deployment (ID) in phase (Test) to reach phase (Final), timeout of 0 reached\n\n", 1},
      {"status only", {"check-status", "manual-test"}, kIndicatorStatus + "in_progress\n", 0},
      {"status only, quiet", {"check-status", "manual-test", "-q"}, "in_progress\n", 0},
      {"status matches", {"check-status", "manual-test", "--status", "in_progress"},
       kIndicatorStatus + "in_progress\n", 0},
      {"status differs, no wait", {"check-status", "manual-test", "-s", "paused"},
       kIndicatorStatus + "in_progress\nFAILED: in_progress\n", 1},
      {"rolled back, as shown", {"check-status", "aborted", "-s", "rolled back"},
       kIndicatorStatus + "rolled back\n", 0},
      {"rolled_back, as the help lists it", {"check-status", "aborted", "-s", "rolled_back"},
       kIndicatorStatus + "rolled back\n", 0},
      {"rolling_back differs", {"check-status", "aborted", "-s", "rolling_back"},
       kIndicatorStatus + "rolled back\nFAILED: rolled back\n", 1},
      {"status wait of zero", {"check-status", "manual-test", "-s", "completed", "-w", "0s"},
       kIndicatorStatus + "in_progress\nError waiting for deployment (ID) in status (in_progress) to reach status "
                          "(completed), timeout of 0 reached\n\n",
       1},
  };
  for (const auto& c : cases) {
    // Picks the id for the expected text by the deployment the case names. A case with "ID" as its
    // argument falls to the manual one, the same id that is put into the arguments.
    const std::string id = c.args[1] == "aborted" ? aborted : manual;
    auto r = run(withId(c.args, manual));
    EXPECT_EQ(r.out, withId(c.out, id)) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    // Failures are reported on standard output, so standard error stays empty in the failing cases
    // too.
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(WatchingValidation, RefusesBadValuesWithoutContactingTheService) {
  service::testing::LocalServer server([](httplib::Server& s) {
    // Answers with an error, so a request sent by mistake would change the output as well as the
    // count of requests.
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  });
  PluginSession session(server.url());
  // initial is a phase that show can print, yet it is refused here. "Testing" begins with a valid
  // name and "Paused" differs in case, so names have to match in full and in lower case. The "%"
  // in d%1 must come out unchanged.
  const std::vector<Case> cases{
      {"initial is no phase to wait for", {"check-phase", "d%1", "--phase", "initial"},
       kIndicatorPhase +
           "Error checking phase for deployment (d%1): phase must be one of (rampup, test, rampdown, final)\n\n",
       1},
      {"unknown phase", {"check-phase", "d1", "-p", "Testing"},
       kIndicatorPhase +
           "Error checking phase for deployment (d1): phase must be one of (rampup, test, rampdown, final)\n\n",
       1},
      {"status in another case", {"check-status", "d1", "-s", "Paused"},
       kIndicatorStatus + "Error checking status for deployment (d1): status must be one of (in_progress, paused, "
                          "completed, rolling_back, rolled_back, failed)\n\n",
       1},
  };
  for (const auto& c : cases) {
    auto r = session.run(c.args);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(WatchingValidation, TheFirstReadFailingPrintsFailedAndTheError) {
  service::testing::LocalServer server([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      // The answer carries two texts; the test requires the one under "message" in the output.
      res.set_content(R"({"statusText":"Not Found","message":"no such deployment"})", "application/json");
    });
  });
  PluginSession session(server.url());
  size_t sent = 0;
  // With -q there is no indicator line, so FAILED has to be the very start of the output.
  for (const std::string command : {"check-phase", "check-status"}) {
    auto r = session.run({command, "nope", "-q"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_TRUE(r.out.starts_with("FAILED\n")) << command << "\n" << r.out;
    EXPECT_NE(r.out.find("no such deployment"), std::string::npos) << r.out;
    // Requests of both commands add up on the one server: 1 is expected after the first and 2
    // after the second.
    EXPECT_EQ(server.requests().size(), ++sent) << "one read, no polling";
  }
}

TEST_F(Watching, AShortWaitTimesOutBeforeAnyRefresh) {
  createDeployment(*sim, "short-wait", false);
  auto r = run({"check-status", "short-wait", "-s", "paused", "-w", "1s"});
  EXPECT_EQ(r.status, 1);
  // The error names the deployment by id although the command was given a label, so the id is read
  // back from the service.
  EXPECT_EQ(r.out, kIndicatorStatus +
                       "in_progress\nError waiting for deployment (" + callService(*sim, "GET", "/update/short-wait/").value("_id", "") +
                       ") in status (in_progress) to reach status (paused), timeout of 1s reached\n\n");
  // The lower bound shows that the second was really waited out. The upper one stays below the
  // ten-second poll, so the time-out cannot have been put off until a refresh.
  EXPECT_GE(r.elapsed, std::chrono::seconds(1));
  EXPECT_LT(r.elapsed, std::chrono::seconds(9));
}

// The one wait in real time: the first refresh comes ten seconds after the
// first read.
TEST(WatchingReal, ReachesAStatusChangedByAnotherUser) {
  auto sim = startSimulator();
  ASSERT_TRUE(sim);
  createDeployment(*sim, "to-pause", false);
  // The async policy starts the command at once on another thread; a deferred call would not run
  // before get(), after the pause. The lambda uses sim by reference, which holds because watching
  // is declared later and its destructor waits for the thread.
  auto watching = std::async(std::launch::async, [&] {
    return PluginSession(sim->endpoint()).run({"check-status", "to-pause", "-s", "paused", "-w", "1m"});
  });
  // Paused once the plugin has read it in progress, as the simulator logs.
  const std::string firstRead = "GET /v1/" + PluginSession::spaceGuid() + "/update/to-pause/ 200";
  // Eight seconds is less than the poll of ten, so the pause lands before the first refresh even
  // if the log line is slow to appear.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (sim->log().find(firstRead) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  callService(*sim, "PUT", "/update/to-pause/action/pause/");
  auto r = watching.get();
  EXPECT_EQ(r.status, 0) << r.out;
  // At least one full poll must have passed, which fits the "after 10s" in the expected text. The
  // closing line names the deployment by its label, unlike the time-out error, which gives the id.
  EXPECT_GE(r.elapsed, std::chrono::seconds(10));
  EXPECT_EQ(r.out, kIndicatorStatus +
                       "in_progress\n"
                       "Refreshed deployment after 10s: current status = paused, status to wait for = paused\n\n"
                       "Reached expected status (paused) for deployment (to-pause)\n");
}

}  // namespace
