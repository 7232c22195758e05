// The polling of check-phase and check-status, run in this process with an
// interval of a few milliseconds against a scripted service: the refresh
// lines, the end of the polling once the deployment got there, and a
// refresh that fails ending the process from the polling task. The real
// ten-second rhythm is left to one end-to-end test.

#include "commands/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "i18n/i18n.h"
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

TEST(StartPolling, PollsAfterEveryIntervalUntilThePollSaysDone) {
  constexpr std::chrono::milliseconds interval{40};
  struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::chrono::steady_clock::time_point> at;
  };
  // Shared with the task, which may outlive a failing test.
  auto calls = std::make_shared<Calls>();
  const auto start = std::chrono::steady_clock::now();
  startPolling(interval, [calls] {
    std::lock_guard lock(calls->mutex);
    calls->at.push_back(std::chrono::steady_clock::now());
    calls->changed.notify_all();
    return calls->at.size() == 3;
  });
  std::unique_lock lock(calls->mutex);
  ASSERT_TRUE(calls->changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls->at.size() >= 3; }));
  // The first poll comes one interval after the start, not at once.
  EXPECT_GE(calls->at[0] - start, interval);
  EXPECT_GE(calls->at[1] - calls->at[0], interval);
  EXPECT_GE(calls->at[2] - calls->at[1], interval);
  // Done after the third: a fourth would come one interval later.
  EXPECT_FALSE(calls->changed.wait_for(lock, 3 * interval, [&] { return calls->at.size() > 3; }));
}

TEST(StartPolling, TheCommandsPollEveryTenSeconds) {
  EXPECT_EQ(kPollInterval, std::chrono::seconds(10));
  EXPECT_EQ(MultiCmd().pollInterval, std::chrono::seconds(10));
}

// The handlers, called as the dispatcher calls them.
class WatchingCmd final : public MultiCmd {
 public:
  using MultiCmd::MultiCmd;
  using MultiCmd::check_phase;
  using MultiCmd::check_status;
};

// Standard output goes into `into` while the guard lives.
class CapturedStdout {
 public:
  explicit CapturedStdout(std::ostream& into) : old_(std::cout.rdbuf(into.rdbuf())) {}
  ~CapturedStdout() { std::cout.rdbuf(old_); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

 private:
  std::streambuf* old_;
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

struct Outcome {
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
    terminal::InitColorSupport();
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
    auto ui = terminal::NewUI(in, std::cout);
    WatchingCmd cmd(ui.get());
    cmd.args = args;
    cmd.accessToken = "bearer token-1";
    cmd.apiEndpoint = "https://api.sys.example.com";
    cmd.orgName = "example-org";
    cmd.userName = "jane.doe@example.com";
    cmd.pollInterval = kShortInterval;
    auto limit =
        std::async(std::launch::async, [&] { return cmd.timeoutChannel.receiveFor(std::chrono::seconds(10)); });
    const base::Status result = args.at(0) == "check-phase" ? cmd.check_phase() : cmd.check_status();
    limit.get();
    if (!result) ui->Say("%s", {result.error().text()});
    return result ? 0 : 1;
  }

  Outcome run(const LocalServer& server, const std::vector<std::string>& args) {
    std::ostringstream out;
    CapturedStdout captured(out);
    const int status = execute(server, args);
    return {status, out.str()};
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

// A refresh that fails ends the process at once from the polling task; a
// command still waiting would give up after its two seconds and live on.
class WatchingDeath : public Watching {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Watching::SetUp();
  }
};

TEST_F(WatchingDeath, ARefreshFailureEndsTheProcessFromThePollingTask) {
  const std::string lost = R"({"statusText":"Not Found","message":"no deployment lost"})";
  const struct {
    std::vector<std::string> args;
    std::string err;  // what the process writes before it ends
  } cases[] = {
      {{"check-phase", "lost", "--phase", "final", "--wait", "2s", "-q"},
       "\nFAILED\nError checking phase for deployment \\(lost\\): no deployment lost\n$"},
      {{"check-status", "lost", "-s", "completed", "-w", "2s", "-q"},
       "\nin_progress\nFAILED\nError checking status for deployment \\(lost\\): no deployment lost\n$"},
  };
  for (const auto& c : cases) {
    auto server = scripted({{200, record("IN_PROGRESS", 2).dump()}, {200, record("IN_PROGRESS", 2).dump()},
                            {404, lost}});
    EXPECT_EXIT(
        {
          // Standard output goes where the death test reads, after a
          // line that starts it.
          std::fflush(stdout);
          ::dup2(STDERR_FILENO, STDOUT_FILENO);
          std::cout << std::endl;
          execute(*server, c.args);
        },
        ::testing::ExitedWithCode(1), c.err)
        << c.args[0];
  }
}

}  // namespace
}  // namespace commands
