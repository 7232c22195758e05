// The polling of check-phase and check-status, run in this process with an
// interval of a few milliseconds against a scripted service: the refresh
// lines, the end of the polling once the deployment got there, and a
// refresh that fails ending the command through the polling task's news.
// The real ten-second rhythm is left to one end-to-end test.

#include "commands/watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commands/parse_flagset.h"
#include "commands/registry.h"
#include "commands/trace_switch.h"
#include "config/locations.h"
#include "i18n/i18n.h"
#include "platform/standard_streams.h"
#include "service/test_server.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

using service::testing::LocalServer;
using testing_support::ScopedEnv;
using testing_support::TempDir;

constexpr std::chrono::milliseconds kShortInterval{5};

TEST(PollInterval, TheCommandsPollEveryTenSeconds) { EXPECT_EQ(CommandEnv().pollInterval, std::chrono::seconds(10)); }

// What reaches standard output goes into `into` while the guard lives.
class CapturedStdout {
 public:
  explicit CapturedStdout(std::string& into) : into_(into) { testing::internal::CaptureStdout(); }
  ~CapturedStdout() { into_ = testing::internal::GetCapturedStdout(); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

 private:
  std::string& into_;
};

nlohmann::json record(const std::string& status, int phase) {
  return {{"_id", "dep-1"}, {"label", "web"}, {"autotransition", true}, {"status", status}, {"current_phase", phase}};
}

struct Answer {
  int status = 200;
  std::string body;
};

// A service whose reads of a deployment answer `answers` in turn, the last
// one again and again.
std::unique_ptr<LocalServer> scripted(std::vector<Answer> answers) {
  auto next = std::make_shared<size_t>(0);
  auto mutex = std::make_shared<std::mutex>();
  return std::make_unique<LocalServer>([answers, next, mutex](httplib::Server& s) {
    s.Get(".*", [answers, next, mutex](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(*mutex);
      const Answer& answer = answers[std::min(*next, answers.size() - 1)];
      ++*next;
      res.status = answer.status;
      res.set_content(answer.body, "application/json");
    });
  });
}

struct Result {
  int status = -1;  // what the plugin would exit with
  std::string out;  // standard output, the UI's and the refresh lines
};

const std::string kIndicatorPhase =
    "Performing sorvane-check-phase command in org example-org / space development as jane.doe@example.com...\n";
const std::string kIndicatorStatus =
    "Performing sorvane-check-status command in org example-org / space development as jane.doe@example.com...\n";

// The refresh lines tell the time since the wait began; with an interval
// of milliseconds it is no fixed text.
std::string withoutElapsed(const std::string& out) {
  static const std::regex elapsed("Refreshed deployment after -?[0-9.]+[smh]:");
  return std::regex_replace(out, elapsed, "Refreshed deployment after T:");
}

// A logged-in user whose service endpoint is the scripted server, with a
// trace file and no colour.
class Watching : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv homeEnv{"HOME", home.str()};
  ScopedEnv cfHome{"CF_HOME", std::nullopt};
  ScopedEnv lang{"LANG", std::nullopt};
  ScopedEnv lcAll{"LC_ALL", std::nullopt};
  ScopedEnv lcMessages{"LC_MESSAGES", std::nullopt};
  ScopedEnv traceFile{"CORVALA_TRACE", home.str() + "/trace.log"};
  ScopedEnv color{"CORVALA_COLOR", "false"};

  void SetUp() override {
    terminal::InitColorSupport(config::HostColorSetting());
    initDebugFlagDefault();
    initOptionTexts();
    home.write(".cf/config.json", R"({"SpaceFields": {"Guid": "space-guid", "Name": "development"}, "Locale": ""})");
  }

  void TearDown() override {
    trace::Logger.set(nullptr);
    i18n::init();
  }

  // Runs the command on this thread as the dispatcher would; the error a
  // handler returns is printed as the dispatcher prints it. Everything goes
  // to standard output; the exit status the plugin would end with.
  int execute(const LocalServer& server, const std::vector<std::string>& args) {
    ScopedEnv endpoint("CV_SORVANE_ENDPOINT", server.url());
    std::istringstream in;
    auto ui = terminal::NewUI(in, platform::standardOutputStream());
    CommandTask cmd{CommandEnv{.ui = ui.get(),
                               .accessToken = "bearer token-1",
                               .apiEndpoint = "https://api.sys.example.com",
                               .orgName = "example-org",
                               .userName = "jane.doe@example.com",
                               .args = args,
                               .pollInterval = kShortInterval}};
    auto limit = std::async(std::launch::async, [&] { return cmd.receiveTimeLimit(); });
    // The handler, called as the command task calls it.
    const Outcome result = findCommand(commandRegistry(), args.at(0))->run(cmd);
    // As the command task does once its handler returns.
    cmd.sendTimeLimit(base::Duration::seconds(55));
    limit.get();
    if (result) return 0;
    if (const base::Ending* ending = result.error().ending()) {
      platform::standardOutputStream() << ending->text << std::flush;
      return ending->status;
    }
    if (const base::Error* error = result.error().error()) ui->Say("%s", {error->text()});
    return 1;
  }

  Result run(const LocalServer& server, const std::vector<std::string>& args) {
    std::string out;
    int status = -1;
    {
      CapturedStdout captured(out);
      status = execute(server, args);
    }
    return {status, out};
  }

  std::string traced() const {
    std::ifstream in(home.str() + "/trace.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(Watching, RefreshesUntilTheDeploymentGetsThereThenStops) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<nlohmann::json> reads;  // the first is read before the polling starts
    std::string out;
    std::string traced;  // the news the polling task sent, as traced
  };
  const Case cases[] = {
      {"phase after two polls",
       {"check-phase", "web", "--phase", "test", "--wait", "40s"},
       {record("IN_PROGRESS", 1), record("IN_PROGRESS", 1), record("IN_PROGRESS", 2)},
       kIndicatorPhase +
           "Waiting 40s for deployment (dep-1) to transition from current phase (Rampup) to phase (Test)\n"
           "Refreshed deployment after T: current phase = Rampup, phase to wait for = Test\n"
           "Refreshed deployment after T: current phase = Test, phase to wait for = Test\n"
           "Reached expected phase (Test) for deployment (web)\n",
       "phase reached: Test\n\n"},
      {"phase, quiet",
       {"check-phase", "web", "-p", "final", "-w", "1m", "-q"},
       {record("IN_PROGRESS", 2), record("IN_PROGRESS", 3), record("COMPLETED", 4)},
       "",
       "phase reached: Final\n\n"},
      {"status changed by another user",
       {"check-status", "web", "-s", "paused", "-w", "1m"},
       {record("IN_PROGRESS", 1), record("PAUSED", 1)},
       kIndicatorStatus +
           "in_progress\n"
           "Refreshed deployment after T: current status = paused, status to wait for = paused\n\n"
           "Reached expected status (paused) for deployment (web)\n",
       "status reached: PAUSED\n\n"},
      {"status as the help lists it",
       {"check-status", "web", "-s", "rolled_back", "-w", "1m"},
       {record("ABORTING", 2), record("ABORTING", 2), record("ABORTED", 2)},
       kIndicatorStatus +
           "rolling back\n"
           "Refreshed deployment after T: current status = rolling back, status to wait for = rolled_back\n\n"
           "Refreshed deployment after T: current status = rolled back, status to wait for = rolled_back\n\n"
           "Reached expected status (rolled back) for deployment (web)\n",
       "status reached: ABORTED\n\n"},
      {"status, quiet",
       {"check-status", "web", "-s", "completed", "-w", "1m", "-q"},
       {record("IN_PROGRESS", 3), record("COMPLETED", 4)},
       "in_progress\n",
       "status reached: COMPLETED\n\n"},
  };
  std::vector<std::unique_ptr<LocalServer>> servers;
  for (const auto& c : cases) {
    std::vector<Answer> answers;
    for (const auto& read : c.reads) answers.push_back({200, read.dump()});
    servers.push_back(scripted(answers));
    const size_t tracedBefore = traced().size();
    const auto started = std::chrono::steady_clock::now();
    auto r = run(*servers.back(), c.args);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_EQ(withoutElapsed(r.out), c.out) << c.name;
    const std::string trace = traced().substr(tracedBefore);
    EXPECT_NE(trace.find(c.traced), std::string::npos) << c.name << "\n" << trace;
    // One interval before each refresh.
    EXPECT_GE(took, kShortInterval * static_cast<int>(c.reads.size() - 1)) << c.name;
  }
  // No read after the one that found the deployment there, though a few
  // intervals went by.
  std::this_thread::sleep_for(10 * kShortInterval);
  for (size_t i = 0; i < servers.size(); ++i) {
    EXPECT_EQ(servers[i]->requests().size(), cases[i].reads.size()) << cases[i].name;
  }
}

TEST_F(Watching, PollsAfterEveryIntervalUntilTheWaitIsOver) {
  constexpr std::chrono::milliseconds interval{40};
  auto server = scripted({{200, record("IN_PROGRESS", 1).dump()}});
  std::ostringstream out;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  CommandTask cmd{CommandEnv{.ui = ui.get(), .accessToken = "bearer token-1", .pollInterval = interval}};
  Session session;
  session.serviceEndpoint = server->url();
  session.spaceGuid = "space-guid";
  // Shared with the polling task, which may outlive a failing test.
  auto seenAt = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
  WatchPlan plan{"web", base::Duration::seconds(10), [](const std::string& error) { return error; },
                 [seenAt](const model::Deployment&) -> std::optional<std::string> {
                   seenAt->push_back(std::chrono::steady_clock::now());
                   if (seenAt->size() < 3) return std::nullopt;
                   return "there";
                 }};
  const auto start = std::chrono::steady_clock::now();
  auto news = watchDeployment(cmd, session, std::move(plan));
  ASSERT_TRUE(news);
  EXPECT_EQ(*news, std::optional<std::string>("there"));
  ASSERT_EQ(seenAt->size(), 3u);
  // The first poll comes one interval after the start, not at once.
  EXPECT_GE((*seenAt)[0] - start, interval);
  EXPECT_GE((*seenAt)[1] - (*seenAt)[0], interval);
  EXPECT_GE((*seenAt)[2] - (*seenAt)[1], interval);
  // Done after the third: a fourth read would come one interval later.
  std::this_thread::sleep_for(3 * interval);
  EXPECT_EQ(server->requests().size(), 3u);
}

// What the polling task throws ends the command through its news, at once,
// instead of leaving the task and the process without a word.
TEST_F(Watching, AnExceptionInThePollingTaskEndsTheCommandWithStatusOne) {
  auto server = scripted({{200, record("IN_PROGRESS", 1).dump()}});
  std::ostringstream out;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  CommandTask cmd{CommandEnv{.ui = ui.get(), .accessToken = "bearer token-1", .pollInterval = kShortInterval}};
  Session session;
  session.serviceEndpoint = server->url();
  session.spaceGuid = "space-guid";
  WatchPlan plan{"web", base::Duration::seconds(10), [](const std::string& error) { return error; },
                 [](const model::Deployment&) -> std::optional<std::string> {
                   throw std::length_error("no room");
                 }};
  const auto started = std::chrono::steady_clock::now();
  auto news = watchDeployment(cmd, session, std::move(plan));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(news);
  EXPECT_EQ(news.error(), base::Ending(1, "Unexpected error: no room\n", base::Stream::Error));
  EXPECT_EQ(out.str(), "");
}

// A refresh that fails ends the command through the polling task's news,
// at once: the command does not wait out its two seconds.
TEST_F(Watching, ARefreshFailureEndsTheCommandWithStatusOne) {
  const std::string lost = R"({"statusText":"Not Found","message":"no deployment lost"})";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"check-phase", "lost", "--phase", "final", "--wait", "2s", "-q"},
       "FAILED\nError checking phase for deployment (lost): no deployment lost\n"},
      {{"check-status", "lost", "-s", "completed", "-w", "2s", "-q"},
       "in_progress\nFAILED\nError checking status for deployment (lost): no deployment lost\n"},
  };
  for (const auto& c : cases) {
    auto server = scripted({{200, record("IN_PROGRESS", 2).dump()}, {200, record("IN_PROGRESS", 2).dump()},
                            {404, lost}});
    const auto started = std::chrono::steady_clock::now();
    auto r = run(*server, c.args);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.args[0];
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
}

}  // namespace
}  // namespace commands
