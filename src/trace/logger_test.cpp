/*
 * Drives the trace loggers through their factory functions and checks the exact bytes that reach a
 * file, a FIFO, standard error or memory. Tests of paths run in a fixture that makes a fresh
 * temporary directory the working directory, so a relative name given to a logger can be read back
 * by the same name. What goes to standard error is caught between a CaptureStderr and a
 * GetCapturedStderr call, which have to come in pairs. Tests of record layout put a MemoryStream
 * under the logger instead and compare its list of writes.
 */
#include "trace/logger.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/standard_streams.h"
#include "testing/temp_dir.h"

namespace trace {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends exactly as the logger wrote them. A file that cannot be opened reads
// as empty text, so only a comparison with non-empty text proves that the file exists.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs each test inside a fresh directory, so relative trace paths land there.
class TraceDir : public ::testing::Test {
 protected:
  // The old working directory has to be noted before the change, since TearDown goes back to it.
  // The working directory belongs to the whole process, so these tests cannot run beside others in
  // the same process.
  void SetUp() override {
    dir_ = temp_.path();
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the directory before `temp_` is destroyed with the fixture: Windows does not remove a
  // directory that is some process's current one.
  void TearDown() override {
    fs::current_path(previous_);
  }
  // Looks one level deep only. A set is used because directory iteration has no fixed order.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  testing_support::TempDir temp_;
  fs::path dir_;
  fs::path previous_;
};

// What the fallback writes when the trace file at `path` cannot be
// opened, the system giving `reason`. Windows words its reasons by its
// version and language (Wine has its own), so there any one-line reason
// will do.
void expectOpenFailure(const std::string& written, const std::string& path, const std::string& reason,
                       const std::string& after) {
  // The path appears twice: once in the logger's own sentence and once in the reason, which starts
  // with "open" and the path.
  const std::string head = "An error occurred when creating log file '" + path + "':\nopen " + path + ": ";
#ifdef _WIN32
  (void)reason;
  ASSERT_TRUE(written.starts_with(head)) << written;
  ASSERT_TRUE(written.ends_with("\n\n" + after)) << written;
  // The 2 stands for the two newlines after the reason. With 120 characters written, a head of 80
  // and an `after` of 13, the reason is 120 - 80 - 13 - 2 = 25 long. The assertions above come
  // first because substr throws when its start lies beyond the end.
  const std::string said = written.substr(head.size(), written.size() - head.size() - after.size() - 2);
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), std::string::npos) << said;
#else
  EXPECT_EQ(written, head + reason + "\n\n" + after);
#endif
}

enum class Sink { Discard, StandardError, File };

struct Selection {
  std::string value;
  Sink sink;
};

using NewLoggerSelection = TraceDir;

// The value is compared whole and without trimming, so " true" and "true " name files, as do "0",
// "1" and "yes".
TEST_F(NewLoggerSelection, ChoosesBySettingValue) {
  const Selection cases[] = {
      {"", Sink::Discard},           {"false", Sink::Discard},       {"FALSE", Sink::Discard},
      {"False", Sink::Discard},      {"true", Sink::StandardError},  {"TRUE", Sink::StandardError},
      {"True", Sink::StandardError}, {"0", Sink::File},              {"1", Sink::File},
      {"yes", Sink::File},           {" true", Sink::File},          {"true ", Sink::File},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    auto logger = NewLogger(c.value);
    // The capture starts after the logger was made, so a logger on standard error must follow the
    // redirection at the time it writes.
    testing::internal::CaptureStderr();
    logger->Print({"record"});
    const std::string err = testing::internal::GetCapturedStderr();
    const bool isNull = dynamic_cast<NullLogger*>(logger.get()) != nullptr;
    EXPECT_EQ(isNull, c.sink == Sink::Discard);
    EXPECT_EQ(err, c.sink == Sink::StandardError ? "record\n" : "");
    if (c.sink == Sink::File) {
      // Drops the last owner, which closes the file before it is read back and before the
      // directory is removed.
      logger.reset();
      EXPECT_EQ(readFile(dir_ / c.value), "record\n");
    }
  }
}

// The lowered copy of the value serves only the comparison with "true" and "false"; the path has
// to be the value as given.
TEST_F(NewLoggerSelection, FileNameKeepsItsCase) {
  NewLogger("Trace.Log")->Print({"x"});
  EXPECT_EQ(entries(), std::set<std::string>{"Trace.Log"});
}

using FileLogger = TraceDir;

// Each logger is a temporary that is destroyed, and its file closed, at the end of its statement,
// so the second call really opens an existing file.
TEST_F(FileLogger, SecondRunAppendsAfterTheFirst) {
  NewFileLogger("t.log")->Print({"first run"});
  NewFileLogger("t.log")->Printf("second run %d", {2});
  EXPECT_EQ(readFile("t.log"), "first run\nsecond run 2\n");
}

TEST_F(FileLogger, CreatesWithModeReadWriteForAllBeforeUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no POSIX mode bits";
#else
  // With a usual umask of 022 the file would come out as 0644 and the requested mode would stay
  // hidden. The umask holds for the whole process, so it is put back straight after the creation.
  const mode_t previous = ::umask(0);
  NewFileLogger("open.log");
  ::umask(previous);
  EXPECT_EQ(fs::status("open.log").permissions(), fs::perms(0666));
#endif
}

// Opening creates the file but not its parent directory. The logger that comes back still works,
// so the later record follows the report on standard error.
TEST_F(FileLogger, UnopenablePathFallsBackToStandardError) {
  const std::string path = (dir_ / "missing" / "t.log").string();
  testing::internal::CaptureStderr();
  auto logger = NewFileLogger(path);
  logger->Printf("later %s", {"record"});
  expectOpenFailure(testing::internal::GetCapturedStderr(), path, "no such file or directory", "later record\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FileLogger, DirectoryAsPathIsReportedWithItsReason) {
  fs::create_directory("adir");
  testing::internal::CaptureStderr();
  // The logger is dropped unused, so nothing may follow the report.
  NewFileLogger("adir");
  expectOpenFailure(testing::internal::GetCapturedStderr(), "adir", "is a directory", "");
}

using FifoLogger = TraceDir;

TEST_F(FifoLogger, WithoutReaderFallsBackAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs in the file system";
#else
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  testing::internal::CaptureStderr();
  // Opened on another thread, so that an open that waits can be noticed instead of hanging the
  // test.
  auto opening = std::async(std::launch::async, [] { return NewFileLogger("fifo"); });
  if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    // A reader lets the waiting open through, so that the test can end.
    const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
    // The future of std::async waits in its destructor as well, so without the reader above even a
    // failing test would never return.
    opening.wait();
    ::close(reader);
    // Ends the capture before leaving, because GoogleTest allows only one capture of standard
    // error at a time.
    testing::internal::GetCapturedStderr();
    FAIL() << "opening a FIFO that nobody reads waited for a reader";
  }
  opening.get()->Print({"later"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "An error occurred when creating log file 'fifo':\nopen fifo: no such device or address\n\nlater\n");
#endif
}

// With a reader the FIFO is the trace, and a record longer than the pipe
// holds waits for the reader instead of being cut.
TEST_F(FifoLogger, WithReaderReceivesLongRecordsWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs in the file system";
#else
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  // Without O_NONBLOCK this open would wait for a writer that comes only later. The flag is
  // cleared afterwards so that the reads wait for data.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  testing::internal::CaptureStderr();
  auto logger = NewFileLogger("fifo");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::string received;
  std::thread reading([&] {
    // Slow enough that the writer finds the pipe full.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[4096];
    // The read returns 0 once the last writer has closed, which is what ends the loop.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  });
  const std::string record(1 << 20, 'r');
  logger->Print({record});
  // Has to come before the join: while the logger holds the FIFO open, the reading thread never
  // sees its end.
  EXPECT_TRUE(logger->Close().has_value());
  reading.join();
  ::close(reader);
  // Sizes and positions only: a failure message holding a megabyte says no more.
  EXPECT_EQ(received.size(), record.size() + 1);
  // The first character other than 'r' must be at index 1048576, the place of the closing newline,
  // so nothing foreign got in between.
  EXPECT_EQ(received.find_first_not_of('r'), record.size());
  EXPECT_TRUE(received.ends_with("\n"));
#endif
}

TEST_F(FileLogger, ConcurrentRecordsStayWhole) {
  auto logger = NewFileLogger("t.log");
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  const std::string body(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) logger->Printf("%d %s", {t, body});
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream lines(readFile("t.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // "3 xxx" is cut after its first space. A line without a space is compared whole, since npos +
    // 1 is 0, so a torn record fails here or in the count of 4 * 200 = 800.
    ASSERT_EQ(line.substr(line.find(' ') + 1), body);
  }
  EXPECT_EQ(count, kThreads * kRecords);
}

// Close clears the stream's file pointer. A later record finds no file and is dropped, and a
// second Close has nothing to close and says so.
TEST_F(FileLogger, CloseClosesOnceAndLaterRecordsAreDropped) {
  auto logger = NewFileLogger("t.log");
  logger->Print({"before"});
  EXPECT_TRUE(logger->Close().has_value());
  logger->Print({"after"});
  auto again = logger->Close();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "invalid argument");
  EXPECT_EQ(readFile("t.log"), "before\n");
}

// `write` is a plain function pointer, so the lambdas in the table must capture nothing.
struct RecordCase {
  const char* name;
  void (*write)(Printer&);
  std::string record;
};

TEST(LoggerRecords, EachCallWritesOneNewlineTerminatedRecord) {
  const RecordCase cases[] = {
      {"printf", [](Printer& p) { p.Printf("%d-%s", {3, "x"}); }, "3-x\n"},
      {"printf ending in newline", [](Printer& p) { p.Printf("done\n"); }, "done\n"},
      {"empty printf", [](Printer& p) { p.Printf(""); }, "\n"},
      {"printf percent", [](Printer& p) { p.Printf("100%%"); }, "100%\n"},
      {"print spacing", [](Printer& p) { p.Print({"a", 1, 2, "b"}); }, "a1 2b\n"},
      {"print ending in newline", [](Printer& p) { p.Print({"line\n"}); }, "line\n"},
      {"print nothing", [](Printer& p) { p.Print({}); }, "\n"},
      {"println", [](Printer& p) { p.Println({"a", 1, "b"}); }, "a 1 b\n"},
      {"println nothing", [](Printer& p) { p.Println({}); }, "\n"},
      {"multi-line", [](Printer& p) { p.Print({"REQUEST:\nGET /\n\n"}); }, "REQUEST:\nGET /\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = std::make_unique<MemoryStream>();
    // The reference is taken before ownership moves to the logger and is valid only as long as the
    // logger lives.
    MemoryStream& seen = *memory;
    auto logger = NewStreamLogger(std::move(memory));
    c.write(*logger);
    // Comparing the list of writes, not the joined text, also catches a record whose newline is
    // sent in a second write.
    EXPECT_EQ(seen.writes(), std::vector<std::string>{c.record});
  }
}

// A vector converts to a span but not to an initializer list, so these calls pick the span
// overloads. Print puts no space between "id" and 7 because one of them is text; Println does.
TEST(LoggerRecords, SpanOverloadsTakeValuesBuiltAtRunTime) {
  auto memory = std::make_unique<MemoryStream>();
  MemoryStream& seen = *memory;
  auto logger = NewStreamLogger(std::move(memory));
  std::vector<base::FmtArg> values{"id", 7};
  logger->Printf("%s=%d", values);
  logger->Print(values);
  logger->Println(values);
  EXPECT_EQ(seen.writes(), (std::vector<std::string>{"id=7\n", "id7\n", "id 7\n"}));
}

// The logger checks for a null stream both when it writes and when it closes.
TEST(LoggerRecords, LoggerWithoutStreamClosesWithoutError) {
  auto logger = NewStreamLogger(nullptr);
  logger->Print({"dropped"});
  EXPECT_TRUE(logger->Close().has_value());
}

// Closing the trace on standard error ends its records; standard error
// itself stays open for the rest of the process.
TEST(StdLogger, CloseEndsTheRecordsButNotStandardError) {
  auto logger = NewStdLogger();
  testing::internal::CaptureStderr();
  logger->Print({"before"});
  EXPECT_TRUE(logger->Close().has_value());
  logger->Print({"after"});
  (void)platform::standardError().Write("still open\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\nstill open\n");
  const auto again = logger->Close();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "invalid argument");
}

}  // namespace
}  // namespace trace
