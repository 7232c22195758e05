// The Windows children: the same contract as on POSIX systems, driven
// through a helper program instead of a shell.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/process_test_support.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using namespace testing_helpers;

// A shell's status is 128 plus the signal number: 128 + 15 = 143 for SIGTERM and 128 + 9 = 137 for
// SIGKILL. The implementation's constants have internal linkage, so these two must be kept equal
// to them by hand.
constexpr int kTerminated = 143;  // what a POSIX shell reports for SIGTERM
constexpr int kKilled = 137;      // and for SIGKILL

// Set during static initialization, so executableDir() runs before main. The helper has to lie in
// the directory it returns.
const std::string kChild = executableDir() + "\\process_test_child.exe";

// spawnProcess expects argv to begin with the program itself, so {"exit:3"} becomes {kChild,
// "exit:3"}. The list is taken by value, which keeps the insertion away from the caller's steps.
base::Result<Child> child(std::vector<std::string> steps, const SpawnOptions& options = {}) {
  steps.insert(steps.begin(), kChild);
  return spawnProcess(kChild, steps, options);
}

struct Case {
  const char* name;
  std::vector<std::string> steps;
  SpawnOptions options;
  Then then;
  int status;
  std::string output;
  std::string error;
};

TEST(Child, RunsCollectsAndDecodesTheEnd) {
  // A child's environment starts from this process's at the moment of the spawn, so these must be
  // set before the first row runs and stay alive until the last. The third is unset here, or a
  // value from the machine would spoil the rows that expect "unset".
  ScopedEnv kept("SORVANE_PROCESS_KEPT", "kept");
  ScopedEnv gone("SORVANE_PROCESS_GONE", "gone");
  ScopedEnv added("SORVANE_PROCESS_NEW", std::nullopt);
  // Each step's answer ends in "|", so a variable set to nothing ("changed|gone||") differs from a
  // missing one ("unset|").
  const std::vector<std::string> printEnv = {"env:SORVANE_PROCESS_KEPT", "env:SORVANE_PROCESS_GONE",
                                             "env:SORVANE_PROCESS_NEW"};
  // The rows with large input rest on spawnProcess making the pipe big enough for the whole text:
  // its single write returns even when the child reads only three bytes. A piped input without
  // text is closed at once, so the child finds it open but at its end, unlike a closed one, for
  // which it gets no handle.
  const Case cases[] = {
      {"exit status", {"exit:3"}, piped(), Then::Wait, 3, "", ""},
      {"exit status zero", {}, piped(), Then::Wait, 0, "", ""},
      {"output and error apart, line ends kept", {"out:out\n", "err:err\n", "out:more"}, piped(), Then::Wait, 0,
       "out\nmore", "err\n"},
      {"input", {"cat"}, piped("line one\nline two"), Then::Wait, 0, "line one\nline two", ""},
      {"input larger than a pipe holds", {"cat"}, piped(largeInput()), Then::Wait, 0, largeInput(), ""},
      {"input the child does not read", {"head:3"}, piped(largeInput()), Then::Wait, 0, largeInput().substr(0, 3),
       ""},
      {"empty input", {"input"}, piped(), Then::Wait, 0, "open\n", ""},
      {"input from the null device", {"input"}, with(piped(), 0, ChildStream::nullDevice()), Then::Wait, 0,
       "open\n", ""},
      {"input closed", {"input"}, with(piped("unread"), 0, ChildStream::closed()), Then::Wait, 0, "closed\n", ""},
      {"error to the null device", {"out:kept", "err:dropped"}, with(piped(), 2, ChildStream::nullDevice()),
       Then::Wait, 0, "kept", ""},
      {"environment inherited", printEnv, piped(), Then::Wait, 0, "kept|gone|unset|", ""},
      {"variable removed and set", printEnv,
       withEnv({{"SORVANE_PROCESS_GONE", std::nullopt}, {"SORVANE_PROCESS_NEW", "new"}}), Then::Wait, 0,
       "kept|unset|new|", ""},
      {"variable set empty and replaced, names without regard to case", printEnv,
       withEnv({{"SORVANE_PROCESS_NEW", ""}, {"sorvane_process_kept", "changed"}}), Then::Wait, 0,
       "changed|gone||", ""},
      {"terminated", {"sleep"}, piped(), Then::Terminate, kTerminated, "", ""},
      {"killed", {"sleep"}, piped(), Then::Kill, kKilled, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(child(c.steps, c.options), c.then, c.status, c.output, c.error);
  }
}

TEST(Child, ReadsAndWritesFiles) {
  TempDir dir;
  const std::string in = dir.write("in", "from the file\n");
  // These 33 bytes give way to 14. If the file were opened without being cut to nothing first, 19
  // old bytes would follow the new text.
  const std::string out = dir.write("out", "an older and much longer content\n");
  const std::string err = dir.str() + "\\err";
  auto started = child({"cat", "err:to error\n"},
                       streams(ChildStream::file(in), ChildStream::file(out), ChildStream::file(err)));
  ASSERT_TRUE(started) << started.error().text();
  // Neither stream is piped, so collect() has nothing to drain and returns at once. It says
  // nothing about the child's progress: the files may be read only after wait().
  EXPECT_EQ(started->collect().output, "");
  EXPECT_EQ(started->wait(), 0);
  EXPECT_EQ(readWhole(out), "from the file\n");
  EXPECT_EQ(readWhole(err), "to error\n");
}

TEST(Child, ThatCannotStartIsAnError) {
  const std::string missing = "C:\\nonexistent\\program.exe";
  auto started = spawnProcess(missing, {missing});
  ASSERT_FALSE(started);
  // Only the prefix is compared, since the rest is the system's error number.
  EXPECT_TRUE(started.error().text().starts_with("fork/exec C:\\nonexistent\\program.exe: ")) << started.error().text();
}

TEST(Child, TryWaitDoesNotWait) {
  auto started = child({"sleep"});
  ASSERT_TRUE(started) << started.error().text();
  auto running = started->tryWait();
  ASSERT_TRUE(running) << running.error().text();
  // A result that holds nullopt means still running; a failed result would mean that the child
  // could not be asked.
  EXPECT_EQ(*running, std::nullopt);
  started->kill();
  EXPECT_EQ(started->wait(), kKilled);
  auto ended = started->tryWait();
  ASSERT_TRUE(ended) << ended.error().text();
  EXPECT_EQ(*ended, kKilled);
  // The status is already stored, so sendSignal returns early and 137 is not replaced by 143.
  started->terminate();  // nothing left to end
  EXPECT_EQ(started->wait(), kKilled);

  auto quick = child({"exit:4"});
  ASSERT_TRUE(quick) << quick.error().text();
  std::optional<int> status;
  // At most 3000 polls 10 ms apart, about 30 seconds, so a child that never ends fails the test
  // instead of hanging it.
  for (int i = 0; i < 3000 && !status; ++i) {
    auto polled = quick->tryWait();
    ASSERT_TRUE(polled) << polled.error().text();
    status = *polled;
    if (!status) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(status, 4);
}

TEST(Child, CollectStopsAtTheDeadlineAndGoesOnLater) {
  auto started = child({"out:early\n", "sleep"}, streams({}, ChildStream::pipe(), {}));
  ASSERT_TRUE(started) << started.error().text();
  // Its line first, however long it takes to start; then a deadline
  // that passes while it sleeps.
  const std::string early = collectOutputUntil(*started, "early\n");
  ASSERT_EQ(early, "early\n");
  const auto start = std::chrono::steady_clock::now();
  // The pipe stays open while the child sleeps, so only the deadline can end this call.
  auto first = started->collect(start + 200ms);
  EXPECT_TRUE(first.timedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  started->kill();
  // The kill closes the child's end of the pipe, and that ends this call; the 30 seconds are only
  // a bound.
  auto rest = started->collect(std::chrono::steady_clock::now() + 30s);
  EXPECT_FALSE(rest.timedOut);
  // What one call has read is gone from the pipe, so the pieces joined in order must give the line
  // once, with nothing lost or repeated.
  EXPECT_EQ(early + first.output + rest.output, "early\n");
  EXPECT_EQ(started->wait(), kKilled);
}

// The helper's own child keeps the error pipe open: only when the kill
// reaches it too does the pipe end.
TEST(Child, KillReachesEveryProcessOfTheGroup) {
  SpawnOptions options = streams({}, ChildStream::pipe(), ChildStream::pipe());
  // Makes spawnProcess start the child suspended and put it in a job before it runs, so that the
  // process it starts belongs to the job too.
  options.ownProcessGroup = true;
  auto started = child({"sleeper"}, options);
  ASSERT_TRUE(started) << started.error().text();
  // Whether this call times out is not checked: the line may arrive here or in the next call, and
  // only the two together are compared.
  auto first = started->collect(std::chrono::steady_clock::now() + 1s);
  started->kill();
  auto rest = started->collect(std::chrono::steady_clock::now() + 10s);
  EXPECT_FALSE(rest.timedOut);
  EXPECT_EQ(first.output + rest.output, "started\n");
  EXPECT_EQ(started->wait(), kKilled);
}

// A program that ran and ended with a nonzero status is still a success that carries the status;
// only one that cannot be started is an error.
TEST(RunProgram, ReturnsTheStatusAndTheOutput) {
  EXPECT_EQ(runProgram(kChild, {kChild, "exit:7"}), 7);
  auto captured = runProgramCapturingOutput(kChild, {kChild, "out:named\n", "exit:5"});
  ASSERT_TRUE(captured) << captured.error().text();
  EXPECT_EQ(captured->standardOutput, "named\n");
  EXPECT_EQ(captured->status, 5);
  auto missing = runProgramCapturingOutput("C:\\nonexistent\\program.exe", {"program"});
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace platform
