/*
 * Checks what the writers do with secrets, failures and interrupted writes by reading back the
 * bytes that reached real descriptors. The first tests use the process's own writers, with a token
 * registered by the fixture and the stream captured by googletest. The rest, built on POSIX
 * systems only, make their own writers over a pipe or /dev/full, so that a failure provoked there
 * does not stop the process's standard output for later tests.
 */
#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#endif

#include <functional>
#include <string>
#include <thread>

#include "base/secrets.h"

namespace platform {
namespace {

constexpr std::string_view kToken = "eyJhbGciOiJSUzI1NiJ9.standard-streams.signature";
const std::string kHidden(base::kHiddenValue);

// The token is registered after "bearer " while some texts say "Bearer ": the scheme's case makes
// no difference, and one hidden value replaces scheme and token together.
class StandardStreams : public ::testing::Test {
 protected:
  void SetUp() override { base::hideAccessToken("bearer " + std::string(kToken)); }
  void TearDown() override { base::hideAccessToken(""); }
};

// googletest redirects the descriptor itself, so bytes that bypass stdio are captured too. Calling
// end both stops the capture and returns its text.
struct Captured {
  std::function<void()> start;
  std::function<std::string()> end;
};
const Captured kOutput{[] { testing::internal::CaptureStdout(); }, testing::internal::GetCapturedStdout};
const Captured kError{[] { testing::internal::CaptureStderr(); }, testing::internal::GetCapturedStderr};

TEST_F(StandardStreams, EachWriterReachesItsStreamWithTheTokenHidden) {
  struct Case {
    std::string name;
    base::Writer& writer;
    const Captured& stream;
    std::string text;
    std::string shown;
  };
  const std::string echoed = "echo: Bearer " + std::string(kToken) + "\n";
  const Case cases[] = {
      {"standard output", standardOutput(), kOutput, echoed, "echo: " + kHidden + "\n"},
      {"standard error", standardError(), kError, echoed, "echo: " + kHidden + "\n"},
      // The trace logger hides the records before they come here.
      {"the trace", traceOnStandardError(), kError, "GET /v1/deployments\n", "GET /v1/deployments\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture must end before the next one on the same stream starts, or googletest aborts; two
    // of the cases take standard error.
    c.stream.start();
    EXPECT_TRUE(c.writer.Write(c.text).has_value());
    // An empty text succeeds and adds nothing to what the first write left.
    EXPECT_TRUE(c.writer.Write("").has_value());
    EXPECT_EQ(c.stream.end(), c.shown);
  }
}

TEST_F(StandardStreams, ALongTextIsHiddenAcrossThePiecesItIsWrittenIn) {
  std::string text;
  std::string expected;
  // Scheme and token take 54 bytes. The first pair starts at offset 65516 and so lies across
  // offset 65536; the other fillers put later pairs at other offsets.
  for (size_t filler : {65516, 30, 65533, 100000, 1}) {
    text += std::string(filler, 'x') + "Bearer " + std::string(kToken);
    expected += std::string(filler, 'x') + kHidden;
  }
  testing::internal::CaptureStdout();
  EXPECT_TRUE(standardOutput().Write(text).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(StandardStreams, TheStreamHoldsItsTextUntilItIsFlushed) {
  testing::internal::CaptureStdout();
  // The stream keeps "bearer eyJh" back, so the direct write below overtakes it. The flush then
  // sends both parts as one text, in which the token is whole.
  standardOutputStream() << "bearer " << kToken.substr(0, 4);
  EXPECT_TRUE(standardOutput().Write("straight ").has_value());
  standardOutputStream() << kToken.substr(4) << '\n' << std::flush;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "straight " + kHidden + "\n");
}

#ifndef _WIN32

// The two ends of a pipe, closed when dropped.
struct Pipe {
  // -1 means nothing to close; a failed pipe() leaves it for the tests' ASSERT_GE to catch.
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) read = ends[0], write = ends[1];
  }
  ~Pipe() {
    closeRead();
    if (write >= 0) ::close(write);
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    // Keeps the destructor from closing the number again, when it may already belong to another
    // file.
    read = -1;
  }
  // Fills the pipe so that the next write fails at once (EAGAIN).
  void fill() {
    ::fcntl(write, F_SETFL, ::fcntl(write, F_GETFL) | O_NONBLOCK);
    // Without O_NONBLOCK this loop would wait forever once the pipe is full. The flag stays set,
    // so the writer under test fails too instead of waiting.
    const std::string block(4096, 'f');
    while (::write(write, block.data(), block.size()) > 0) {
    }
  }
  void drain() {
    ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
    // The write end is still open, so a blocking read of the emptied pipe would hang; this one
    // returns -1 and ends the loop.
    char buffer[4096];
    while (::read(read, buffer, sizeof buffer) > 0) {
    }
  }
  std::string readAvailable() {
    ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
};

using Role = StandardStreamWriter::Role;

TEST(StandardStreamWriter, AFullDeviceIsTheFirstFailureAndEndsStandardOutput) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  StandardStreamWriter unwatched(full, Role::Output);
  EXPECT_FALSE(unwatched.Write("lost\n").has_value());
  EXPECT_EQ(unwatched.failure(), std::nullopt) << "no watch, nothing kept";

  // A fresh writer is needed, as the first one writes nothing more after its failure.
  StandardStreamWriter output(full, Role::Output);
  output.watch();
  const auto written = output.Write("lost\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().text(), "write: no space left on device");
  EXPECT_EQ(output.failure(), "No space left on device");
  ::close(full);
}

// A write that fails for a while (a full pipe that will not wait): standard
// output writes nothing more, standard error tries again.
TEST(StandardStreamWriter, AfterAFailureOnlyStandardErrorWritesAgain) {
  for (const Role role : {Role::Output, Role::Error}) {
    SCOPED_TRACE(role == Role::Output ? "output" : "error");
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    StandardStreamWriter writer(pipe.write, role);
    writer.watch();
    pipe.fill();
    EXPECT_FALSE(writer.Write("refused\n").has_value());
    pipe.drain();
    // The pipe has room again, so a refusal here comes from the writer's memory of the first
    // failure, not from the system.
    EXPECT_EQ(writer.Write("later\n").has_value(), role == Role::Error);
    EXPECT_EQ(pipe.readAvailable(), role == Role::Error ? "later\n" : "");
    // A later success does not clear the reason: standard error has written again and still
    // reports it.
    EXPECT_EQ(writer.failure(), "Resource temporarily unavailable");
  }
}

// Where SIGPIPE is ignored a reader that went away is no failure to report,
// and the trace never raises it at all.
TEST(StandardStreamWriter, AReaderThatWentAwayIsNoFailure) {
  Pipe pipe;
  ASSERT_GE(pipe.write, 0);
  pipe.closeRead();
  // Runs while SIGPIPE still has its earlier handling, before it is ignored below; by default a
  // raised signal would end the test process.
  StandardStreamWriter trace(pipe.write, Role::Trace);
  const auto lost = trace.Write("record\n");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().text(), "write: broken pipe");

  // An Output writer lets the signal through, which would end the tests here. The write still
  // returns an error, but failure() stays empty.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  StandardStreamWriter output(pipe.write, Role::Output);
  output.watch();
  EXPECT_FALSE(output.Write("gone\n").has_value());
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(output.failure(), std::nullopt);
}

// A signal that interrupts the write (no SA_RESTART) ends it early, after
// part of the text or before any: the rest still follows.
TEST(StandardStreamWriter, AnInterruptedWriteGoesOnToTheLastByte) {
  struct sigaction interrupting{}, previous{};
  // It has to be a handler, even an empty one, as an ignored signal interrupts no system call. The
  // zeroed sa_flags leave SA_RESTART out.
  interrupting.sa_handler = [](int) {};
  ::sigaction(SIGUSR1, &interrupting, &previous);
  Pipe pipe;
  ASSERT_GE(pipe.write, 0);
  std::string received;
  // Small reads keep the pipe full and the writer waiting, where signals can catch it. From here
  // to the joins no ASSERT may return early: destroying a joinable thread ends the process.
  std::thread reading([&] {
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe.read, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  std::atomic<bool> writing{true};
  // Taken in the thread that writes; inside the lambda it would name the interrupter itself.
  const pthread_t writer = ::pthread_self();
  std::thread interrupter([&] {
    while (writing) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::string text;
  // 4 MiB is far more than a pipe holds by default, and numbered lines make a lost or repeated
  // piece show up as a difference.
  for (int i = 0; text.size() < (4 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  const auto written = StandardStreamWriter(pipe.write, Role::Error).Write(text);
  // The interrupter must be gone before the old handling returns, since SIGUSR1 ends a process by
  // default.
  writing = false;
  interrupter.join();
  ::close(pipe.write);
  // The close gives the reader its end of file, so it must come before the join; -1 stops the
  // destructor from closing twice.
  pipe.write = -1;
  reading.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(written.has_value());
  // Compared inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of text.
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
}

#endif

}  // namespace
}  // namespace platform
