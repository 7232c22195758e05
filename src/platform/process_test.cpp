/*
 * Runs real children, mostly short /bin/sh scripts, and checks their output, exit status and error
 * texts. A table covers the stream kinds, environment changes and signals, with a shared helper
 * that ends, collects and waits for each child. Separate tests cover files, failed starts,
 * polling, deadlines, process groups and missing standard descriptors. Children that sleep for 30
 * seconds stand for ones that would not end by themselves in time.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process_test_support.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using namespace testing_helpers;

base::Result<Child> shell(const std::string& script, const SpawnOptions& options = {}) {
  return spawnProcess("/bin/sh", {"sh", "-c", script}, options);
}

// One row: `script` is started with `options`, ended as `then` says, and must give exactly this
// status, output and error. An empty string means that nothing may arrive.
struct Case {
  const char* name;
  std::string script;
  SpawnOptions options;
  Then then;
  int status;
  std::string output;
  std::string error;
};

TEST(Child, RunsCollectsAndDecodesTheEnd) {
  // Two variables are set here and the third is surely absent, so inheriting, removing, replacing
  // and adding can be told apart.
  ScopedEnv kept("SORVANE_PROCESS_KEPT", "kept");
  ScopedEnv gone("SORVANE_PROCESS_GONE", "gone");
  ScopedEnv added("SORVANE_PROCESS_NEW", std::nullopt);
  // "${NAME-unset}" without a colon prints "unset" only for a variable that does not exist; one
  // set to nothing prints nothing, as in "changed|gone|".
  const std::string printEnv =
      R"(printf '%s|%s|%s' "${SORVANE_PROCESS_KEPT-unset}" "${SORVANE_PROCESS_GONE-unset}" )"
      R"("${SORVANE_PROCESS_NEW-unset}")";
  // Copying descriptor 0 to 3 fails when 0 is closed. The parentheses confine that failure to a
  // subshell, since a failed exec redirection may end the shell itself.
  const std::string reportInput = "if (exec 3<&0) 2>/dev/null; then echo open; else echo closed; fi";
  // In the large input row, the second cat finds the input already at its end, so error stays
  // empty. In the head row, the reader leaves early and the unsent rest must not count as a
  // failure. "exec sleep" replaces the shell, so the signal hits the sleeping process itself and
  // no other process keeps the pipes open.
  const Case cases[] = {
      {"exit status", "exit 3", piped(), Then::Wait, 3, "", ""},
      {"exit status zero", "true", piped(), Then::Wait, 0, "", ""},
      {"signal", "kill -TERM $$", piped(), Then::Wait, 128 + SIGTERM, "", ""},
      {"output and error apart", "printf out; printf err >&2; printf more", piped(), Then::Wait, 0, "outmore",
       "err"},
      {"input", "cat", piped("line one\nline two"), Then::Wait, 0, "line one\nline two", ""},
      {"input larger than a pipe holds", "cat; cat >&2", piped(largeInput()), Then::Wait, 0, largeInput(), ""},
      {"input the child does not read", "head -c 3", piped(largeInput()), Then::Wait, 0, largeInput().substr(0, 3),
       ""},
      {"empty input", reportInput + "; cat", piped(), Then::Wait, 0, "open\n", ""},
      {"input from the null device", reportInput + "; cat", with(piped(), 0, ChildStream::nullDevice()),
       Then::Wait, 0, "open\n", ""},
      {"input closed", reportInput, with(piped("unread"), 0, ChildStream::closed()), Then::Wait, 0, "closed\n",
       ""},
      {"output closed", "(exec 3>&1) 2>/dev/null || echo 'no output' >&2", with(piped(), 1, ChildStream::closed()),
       Then::Wait, 0, "", "no output\n"},
      {"error to the null device", "echo kept; echo dropped >&2", with(piped(), 2, ChildStream::nullDevice()),
       Then::Wait, 0, "kept\n", ""},
      {"environment inherited", printEnv, piped(), Then::Wait, 0, "kept|gone|unset", ""},
      {"variable removed and set", printEnv,
       withEnv({{"SORVANE_PROCESS_GONE", std::nullopt}, {"SORVANE_PROCESS_NEW", "new"}}), Then::Wait, 0,
       "kept|unset|new", ""},
      {"variable set empty and replaced", printEnv,
       withEnv({{"SORVANE_PROCESS_NEW", ""}, {"SORVANE_PROCESS_KEPT", "changed"}}), Then::Wait, 0, "changed|gone|",
       ""},
      {"terminated", "exec sleep 30", piped(), Then::Terminate, 128 + SIGTERM, "", ""},
      {"killed", "exec sleep 30", piped(), Then::Kill, 128 + SIGKILL, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT inside the helper returns from the helper only, so the remaining rows still
    // run.
    expectRun(shell(c.script, c.options), c.then, c.status, c.output, c.error);
  }
}

TEST(Child, ReadsAndWritesFiles) {
  TempDir dir;
  const std::string in = dir.write("in", "from the file\n");
  // The old content (33 bytes) is longer than the new (14), so a file that was not truncated would
  // show the old tail.
  const std::string out = dir.write("out", "an older and much longer content\n");
  const std::string err = dir.str() + "/err";
  auto child = shell("cat; echo to error >&2",
                     streams(ChildStream::file(in), ChildStream::file(out), ChildStream::file(err)));
  ASSERT_TRUE(child) << child.error().text();
  // No stream is piped, so this returns at once with nothing; the wait below is what makes the
  // files complete.
  EXPECT_EQ(child->collect().output, "");
  EXPECT_EQ(child->wait(), 0);
  EXPECT_EQ(readWhole(out), "from the file\n");
  EXPECT_EQ(readWhole(err), "to error\n");
}

TEST(Child, ThatCannotStartIsAnError) {
  const std::string missing = "/nonexistent/program";
  auto child = spawnProcess(missing, {missing});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text(), "fork/exec /nonexistent/program: No such file or directory");
  // Here the program exists and its input file does not; the error still names the program.
  auto unreadable = spawnProcess("/bin/sh", {"sh"}, streams(ChildStream::file(missing), {}, {}));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text(), "fork/exec /bin/sh: No such file or directory");
}

TEST(Child, TryWaitDoesNotWait) {
  auto child = shell("exec sleep 30");
  ASSERT_TRUE(child) << child.error().text();
  auto running = child->tryWait();
  ASSERT_TRUE(running) << running.error().text();
  // The outer result holds a value, and the status inside it is empty: the child is still running.
  EXPECT_EQ(*running, std::nullopt);
  child->kill();
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
  // The child has already been waited for, so this and the calls after it must repeat the stored
  // status.
  auto ended = child->tryWait();
  ASSERT_TRUE(ended) << ended.error().text();
  EXPECT_EQ(*ended, 128 + SIGKILL);
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
  child->terminate();  // nothing left to signal
  EXPECT_EQ(child->wait(), 128 + SIGKILL);

  auto quick = shell("exit 4");
  ASSERT_TRUE(quick) << quick.error().text();
  std::optional<int> status;
  // Polls for at least 30 seconds (3000 times 10 ms) before giving up, so a slow machine does not
  // fail the test.
  for (int i = 0; i < 3000 && !status; ++i) {
    auto polled = quick->tryWait();
    ASSERT_TRUE(polled) << polled.error().text();
    status = *polled;
    if (!status) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(status, 4);
}

TEST(Child, CollectStopsAtTheDeadlineAndGoesOnLater) {
  auto child = shell("echo early; exec sleep 30", streams({}, ChildStream::pipe(), {}));
  ASSERT_TRUE(child) << child.error().text();
  // Its line first, however long it takes to start; then a deadline
  // that passes while it sleeps.
  const std::string early = collectOutputUntil(*child, "early\n");
  ASSERT_EQ(early, "early\n");
  const auto start = std::chrono::steady_clock::now();
  auto first = child->collect(start + 200ms);
  EXPECT_TRUE(first.timedOut);
  // Holds collect to its deadline from below: a wait rounded down could return too soon.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  child->kill();
  // The kill closes the child's end of the pipe, so this second call reaches the end well before
  // its own deadline.
  auto rest = child->collect(std::chrono::steady_clock::now() + 30s);
  EXPECT_FALSE(rest.timedOut);
  // Joining all parts shows that the call that timed out neither lost nor repeated text.
  EXPECT_EQ(early + first.output + rest.output, "early\n");
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
}

// The shell's own child keeps the error pipe open: only when the kill
// reaches it too does the pipe end.
TEST(Child, KillReachesTheProcessGroup) {
  TempDir dir;
  const std::string started = dir.str() + "/started";
  // Standard output goes to a file, so the start can be watched without touching the error pipe
  // under test.
  SpawnOptions options = streams({}, ChildStream::file(started), ChildStream::pipe());
  options.ownProcessGroup = true;
  auto child = shell("sleep 30 & echo started; wait", options);
  ASSERT_TRUE(child) << child.error().text();
  // "started" is printed after the background sleep was launched, so waiting for it (1000 pauses
  // of 10 ms) makes sure the group has its second process before the kill.
  for (int i = 0; i < 1000 && readWhole(started).empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(readWhole(started), "started\n");
  child->kill();
  // A sleep that survived would hold the pipe for about 30 seconds, well past these 10.
  EXPECT_FALSE(child->collect(std::chrono::steady_clock::now() + 10s).timedOut);
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
}

// Pipes made while this process has standard descriptors closed take their
// numbers; setting up one of the child's descriptors must not close another.
TEST(Child, StartsWhileThisProcessLacksStandardDescriptors) {
  Collected got;
  // Starts as an error, so a child that never ran cannot pass for one that ended with 0.
  base::Result<int> status = base::fail("not run");
  {
    // With 0 and 1 closed, the error pipe gets those numbers. Left there, its write end at 1 would
    // be replaced by the null device when the child's output is set up, and the copy to 2 would
    // then lose "to error".
    const int savedInput = ::dup(0), savedOutput = ::dup(1);
    ::close(0);
    ::close(1);
    auto child = shell("echo to error >&2", streams({}, ChildStream::nullDevice(), ChildStream::pipe()));
    if (child) {
      got = child->collect(std::chrono::steady_clock::now() + 30s);
      status = child->wait();
    }
    ::dup2(savedInput, 0);
    ::dup2(savedOutput, 1);
    ::close(savedInput);
    ::close(savedOutput);
    // Checked only after the descriptors are back: an ASSERT returns at once, and would otherwise
    // leave the test program without its standard input and output.
    ASSERT_TRUE(child) << child.error().text();
  }
  EXPECT_EQ(got.error, "to error\n");
  EXPECT_EQ(status, 0);
}

TEST(RunProgram, ReturnsTheStatusAndTheOutput) {
  EXPECT_EQ(runProgram("/bin/sh", {"sh", "-c", "exit 7"}), 7);
  // After "-c" and the script, the next argument becomes $0, so "named" shows that the arguments
  // arrive in order. Death by a signal is still a result, with the output written before it.
  auto captured = runProgramCapturingOutput("/bin/sh", {"sh", "-c", "echo \"$0\"; kill -KILL $$", "named"});
  ASSERT_TRUE(captured) << captured.error().text();
  EXPECT_EQ(captured->standardOutput, "named\n");
  EXPECT_EQ(captured->status, 128 + SIGKILL);
  auto missing = runProgramCapturingOutput("/nonexistent/program", {"program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "fork/exec /nonexistent/program: No such file or directory");
}

}  // namespace
}  // namespace platform
