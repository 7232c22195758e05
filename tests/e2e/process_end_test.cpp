// How the plugin process ends when its output cannot go where it should:
// standard output that cannot be written, a trace pipe nobody reads and a
// trace pipe whose reader went away, through the real executable against
// the simulator.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "plugin_session.h"
#include "product.h"
#include "run_process.h"
#include "sim_process.h"

namespace {

using testing_support::PluginSession;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::SimProcess;
using testing_support::TempDir;
using namespace std::chrono_literals;

const std::string kFullDevice = "Error writing to standard output: No space left on device\n";

// The simulator, started with the test's fault rules (a JSON array).
class ProcessEnd : public ::testing::Test {
 protected:
  void start(const std::string& faults = "[]") {
    std::string error;
    sim = SimProcess::start({"--token=" + PluginSession::token(), "--faults=" + dir.write("faults.json", faults)},
                            &error);
    ASSERT_TRUE(sim) << error;
    session = std::make_unique<PluginSession>(sim->endpoint());
  }

  ProcessResult run(const std::vector<std::string>& args, const ProcessOptions& extra = {}) {
    ProcessOptions options = extra;
    options.env = session->environment();
    for (const auto& [name, value] : extra.env) options.env[name] = value;
    std::vector<std::string> argv{PluginSession::plugin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::runProcess(argv, options);
  }

  // A FIFO in the test's directory, not yet opened.
  std::string fifo() {
    const std::string path = dir.str() + "/trace.fifo";
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  TempDir dir;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<PluginSession> session;
};

TEST_F(ProcessEnd, StandardOutputThatCannotBeWrittenFailsTheCommand) {
  start();
  ASSERT_EQ(run({"create", "a-full", "b-full", "-l", "full"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::map<std::string, std::optional<std::string>> env;
  };
  TempDir nobody;  // a home without a session
  const Case cases[] = {
      {{"create", "a-lost", "b-lost", "-q", "-l", "lost"}, 1, {}},  // the quiet identifier, written straight out
      {{"list"}, 1, {}},                                            // the table
      {{"show", "full"}, 1, {}},                                    // the UI's lines
      {{"service-info", "--print-defaults"}, 1, {}},                // the ending's text, in the last flush
      {{"SendMetadata"}, 1, {}},
      // A command that fails keeps its status.
      {{"show", "nope"}, 1, {}},
      {{"statuss"}, 1, {}},
      {{"list"}, 2, {{"HOME", nobody.str()}, {"CORVALA_HOME", nobody.str()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + " " + std::to_string(c.status));
    ProcessOptions full;
    full.outputFile = "/dev/full";
    full.env = c.env;
    const ProcessResult r = run(c.args, full);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, kFullDevice);
  }
  // The lost identifier's deployment was made all the same.
  const ProcessResult shown = run({"show", "lost"});
  EXPECT_EQ(shown.status, 0) << shown.out;
}

// The pipe of the trace is full and its reader never reads: the trace
// writer waits for ever, but the time limit ends the command.
TEST_F(ProcessEnd, TraceNobodyReadsLeavesTheTimeLimitWhole) {
  if (testing_support::testingWindowsBuild()) GTEST_SKIP() << "a FIFO is a POSIX file; Windows has none";
  start();
  const std::string path = fifo();
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 't');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);

  struct Case {
    std::vector<std::string> args;
    std::string command;
  };
  const Case cases[] = {
      {{"service-info", "--timeout", "2s"}, "service-info"},
      // A wait of -8s leaves a limit of 2s, traced as the limit is set.
      {{"check-phase", "web", "-p", "rampup", "--wait=-8s"}, "check-phase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessOptions traced;
    traced.env = {{"CORVALA_TRACE", path}};
    traced.limit = 20s;
    const ProcessResult r = run(c.args, traced);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error issuing " + c.command + " command, timeout of 2s reached\n\n")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(r.elapsed, 2s + 5s);
  }
  ::close(reader);
}

// The trace's reader goes away after the first record: the records after it
// are lost, and the command ends as it would have.
TEST_F(ProcessEnd, TraceReaderThatGoesAwayLeavesTheOutcome) {
  if (testing_support::testingWindowsBuild()) GTEST_SKIP() << "a FIFO is a POSIX file; Windows has none";
  // The answer comes late, so that its record finds the reader gone.
  start(R"([{"method":"GET","path":"/info/","delay_ms":1000}])");
  const ProcessResult plain = run({"service-info"});
  ASSERT_EQ(plain.status, 0);

  const std::string path = fifo();
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string firstRead;
  std::thread readOnce([&] {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 20000) == 1) {
      char buffer[4096];
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) firstRead.assign(buffer, static_cast<size_t>(n));
    }
    ::close(reader);
  });
  ProcessOptions traced;
  traced.env = {{"CORVALA_TRACE", path}};
  const ProcessResult r = run({"service-info"}, traced);
  readOnce.join();

  EXPECT_FALSE(firstRead.empty()) << "the trace never reached its reader";
  EXPECT_EQ(firstRead.find("RESPONSE"), std::string::npos) << "the reader went away too late: " << firstRead;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err, "");
}

// Standard output is no trace: a reader that went away still ends the
// process by SIGPIPE, as `| head -1` expects.
TEST_F(ProcessEnd, StandardOutputReaderThatGoesAwayEndsTheProcessBySigpipe) {
  if (testing_support::testingWindowsBuild()) GTEST_SKIP() << "Windows has no SIGPIPE";
  start(R"([{"method":"GET","path":"/info/","delay_ms":500}])");
  platform::SpawnOptions options;
  options.env = session->environment();
  options.output = platform::ChildStream::pipe();
  options.error = platform::ChildStream::nullDevice();
  auto child = platform::spawnProcess(PluginSession::plugin(), {PluginSession::plugin(), "service-info"}, options);
  ASSERT_TRUE(child) << child.error().text();
  // Closes this side of the pipe at once, long before the answer comes.
  const auto status = child->wait();
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(*status, 128 + SIGPIPE);
}

}  // namespace
