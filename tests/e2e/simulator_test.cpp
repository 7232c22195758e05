// sorvane-sim as a process: port discovery, the bearer-token check (also
// with tokens from a file), a deployment that runs to completion on a fast
// clock, fault rules from a file, one log line per request, and an orderly
// stop.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "plugin_session.h"
#include "run_process.h"
#include "service/client.h"
#include "sim_process.h"

namespace {

using testing_support::PluginSession;
using testing_support::SimProcess;

// A status of 0 is no HTTP status, so an Answer from a failed request cannot match an expected
// code. An empty response leaves body as JSON null.
struct Answer {
  int status = 0;
  nlohmann::json body;
};

class Simulator : public ::testing::Test {
 protected:
  std::unique_ptr<SimProcess> sim;

  // Takes args by value, so the token is appended to a copy. It is the same token that call()
  // sends by default, and without that match requests would get 401.
  void start(std::vector<std::string> args = {}) {
    args.push_back("--token=" + PluginSession::token());
    startWithoutToken(args);
  }

  // Starts it with no --token of its own.
  void startWithoutToken(const std::vector<std::string>& args) {
    std::string error;
    sim = SimProcess::start(args, &error);
    ASSERT_TRUE(sim) << error;
  }

  // Passing {} as token leaves the Authorization header out altogether, which differs from sending
  // a wrong token. EXPECT is used because gtest's ASSERT macros need a void function.
  Answer call(const std::string& method, const std::string& path, std::optional<std::string> body = {},
              std::optional<std::string> token = PluginSession::token()) {
    auto request = service::NewRequest(method, sim->endpoint() + path, body);
    EXPECT_TRUE(request);
    if (token) request->header.Set("Authorization", "bearer " + *token);
    if (body) request->header.Set("Content-Type", "application/json");
    auto response = service::Do(*request);
    EXPECT_TRUE(response) << (response ? "" : response.error().text());
    if (!response) return {};
    Answer answer{response->statusCode, {}};
    // With exceptions off, malformed JSON gives a discarded value instead of throwing out of the
    // helper.
    if (!response->body.empty()) answer.body = nlohmann::json::parse(response->body.str(), nullptr, false);
    return answer;
  }

  std::string spacePath(const std::string& rest) { return "/v1/" + PluginSession::spaceGuid() + rest; }
};

TEST_F(Simulator, AnswersOnTheReportedPortAndChecksTheToken) {
  start();
  auto info = call("GET", "/v1/info/");
  EXPECT_EQ(info.status, 200);
  EXPECT_TRUE(info.body.contains("version"));

  // A missing header and a wrong token must be refused alike: 401 and the same opening of the
  // message.
  for (std::optional<std::string> token : {std::optional<std::string>{}, std::optional<std::string>{"other"}}) {
    auto refused = call("GET", "/v1/info/", {}, token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.body.value("message", "").starts_with("Missing or unaccepted bearer token"));
  }
}

TEST_F(Simulator, AcceptsTheTokensOfATokenFile) {
  testing_support::TempDir dir;
  // The file starts with a blank line and pads "first" with spaces, so this passes only if padding
  // is trimmed before tokens are compared.
  startWithoutToken({"--token-file=" + dir.write("tokens", "\n  first \n" + PluginSession::token() + "\n")});
  for (const std::string& token : {std::string("first"), PluginSession::token()}) {
    EXPECT_EQ(call("GET", "/v1/info/", {}, token).status, 200) << token;
  }
  EXPECT_EQ(call("GET", "/v1/info/", {}, "other").status, 401);
}

TEST_F(Simulator, RunsAnAutomaticDeploymentToCompletionOnAFastClock) {
  // The phases below plan 300 + 900 + 300 = 1500 seconds, far beyond the 20 second deadline, so
  // completion depends on the scale speeding the clock up.
  start({"--time-scale=3000"});
  auto created = call("POST", spacePath("/update/"),
                      R"({"phases":[{"desired_duration":300,"id":1},{"desired_duration":900,"id":2},)"
                      R"({"desired_duration":300,"id":3}],"label":"blue","description":"","group_a":"app-a",)"
                      R"("group_b":"app-b","algorithm":"rb","autotransition":true})");
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.body.value("status", ""), "IN_PROGRESS");
  EXPECT_EQ(created.body.value("current_phase", -1), 1);

  std::string status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop ends on completion or on the deadline. The check after it tells the two apart.
  while (status != "COMPLETED" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    status = call("GET", spacePath("/update/blue/")).body.value("status", "");
  }
  EXPECT_EQ(status, "COMPLETED");
  // A completed deployment reports phase 4, one past the last planned id of 3.
  EXPECT_EQ(call("GET", spacePath("/update/blue/")).body.value("current_phase", -1), 4);
  EXPECT_EQ(call("DELETE", spacePath("/update/blue/")).status, 204);
  EXPECT_EQ(call("GET", spacePath("/update/blue/")).status, 404);
}

TEST_F(Simulator, AppliesFaultRulesFromAFile) {
  testing_support::TempDir dir;
  // The rule's path is a part of the requested /v1/info/, and that is enough to match. With times
  // at 1, the second request gets the normal answer.
  auto rules = dir.write("faults.json", R"([{"method":"GET","path":"/info/","status":503,"body":"{\"message\":\"down\"}","times":1}])");
  start({"--faults=" + rules});
  auto first = call("GET", "/v1/info/");
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.body.value("message", ""), "down");
  EXPECT_EQ(call("GET", "/v1/info/").status, 200);  // used up
}

TEST_F(Simulator, LogsEachRequestAndStopsCleanlyOnSigterm) {
  start();
  call("GET", "/v1/info/");
  call("GET", spacePath("/update/nothing/"));
  // Stopping comes before reading the log, because the "stopped" line is looked for there too.
  EXPECT_EQ(sim->stop(), 0);
  const std::string log = sim->log();
  EXPECT_NE(log.find("GET /v1/info/"), std::string::npos) << log;
  EXPECT_NE(log.find("/update/nothing/"), std::string::npos) << log;
  EXPECT_NE(log.find("sorvane-sim: stopped"), std::string::npos) << log;
}

TEST_F(Simulator, ABusyPortOrABadSettingEndsWithStatusTwo) {
  start();
  const std::string simulator = std::string(SORVANE_BIN_DIR) + "/sorvane-sim";
  // The first case needs the simulator started above to be still running and holding its port.
  // /dev/null can be opened but holds no token, and that is refused like a file that does not
  // exist.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {simulator, "--port=" + std::to_string(sim->port())},
           {simulator, "--time-scale=fast"},
           {simulator, "--faults=/nonexistent/faults.json"},
           {simulator, "--token-file=/nonexistent/tokens"},
           {simulator, "--token-file=/dev/null"},
       }) {
    testing_support::ProcessOptions options;
    // A simulator that wrongly accepted its settings would go on serving, so the limit keeps the
    // test from hanging.
    options.limit = std::chrono::seconds(10);
    auto r = testing_support::runProcess(args, options);
    EXPECT_EQ(r.status, 2) << args.back() << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with("sorvane-sim: ")) << r.err;
  }
}

}  // namespace
