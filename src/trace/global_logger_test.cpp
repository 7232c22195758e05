/*
 * Swaps what is installed in the process-wide Logger and checks which memory stream each record
 * reaches. All tests share that one object, so the fixture returns it to discarding after each of
 * them. The last test reinstalls a logger from one thread while three others write, and counts the
 * records that arrive.
 */
#include "trace/global_logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "trace/logger.h"

namespace trace {
namespace {

class GlobalLoggerTest : public ::testing::Test {
 protected:
  // Logger outlives the test, so a logger left installed here would still receive the records of
  // the next test in this process.
  void TearDown() override { Logger.set(nullptr); }

  // Installs a logger over a fresh memory stream and returns the stream,
  // which lives as long as the fixture even once the logger is replaced.
  MemoryStream& installMemory() {
    auto memory = std::make_unique<MemoryStream>();
    // Taken before the move: ownership passes to the logger, but the stream stays at the same
    // address.
    MemoryStream& seen = *memory;
    kept_.push_back(NewStreamLogger(std::move(memory)));
    Logger.set(kept_.back());
    return seen;
  }

 private:
  std::vector<std::shared_ptr<Printer>> kept_;
};

TEST_F(GlobalLoggerTest, StartsDiscarding) {
  EXPECT_NE(dynamic_cast<NullLogger*>(Logger.get().get()), nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Logger.Printf("nothing %s", {"here"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GlobalLoggerTest, ForwardsToTheInstalledLogger) {
  MemoryStream& seen = installMemory();
  Logger.Printf("%s %d", {"GET", 200});
  Logger.Print({"FAILED"});
  Logger.Println({"a", 1});
  EXPECT_EQ(seen.writes(), (std::vector<std::string>{"GET 200\n", "FAILED\n", "a 1\n"}));
}

TEST_F(GlobalLoggerTest, ReplacedLoggerGetsNoMoreRecords) {
  MemoryStream& first = installMemory();
  Logger.Print({"one"});
  MemoryStream& second = installMemory();
  Logger.Print({"two"});
  Logger.set(nullptr);
  Logger.Print({"three"});
  EXPECT_EQ(first.writes(), std::vector<std::string>{"one\n"});
  EXPECT_EQ(second.writes(), std::vector<std::string>{"two\n"});
  EXPECT_NE(dynamic_cast<NullLogger*>(Logger.get().get()), nullptr);
}

TEST_F(GlobalLoggerTest, ReplacingWhileOthersTraceLosesNoRecord) {
  auto memory = std::make_unique<MemoryStream>();
  MemoryStream& seen = *memory;
  // The same logger is put back on every swap, so each record must end in this one stream: 3
  // threads times 300 records make 900.
  std::shared_ptr<Printer> shared = NewStreamLogger(std::move(memory));
  Logger.set(shared);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < 300; ++i) Logger.Printf("record %d", {i});
    });
  }
  std::thread swapper([&] {
    while (!stop) Logger.set(shared);
  });
  for (auto& w : writers) w.join();
  // Set only after the writers are joined, so the swapping goes on for as long as they write.
  stop = true;
  swapper.join();
  EXPECT_EQ(seen.writes().size(), 900u);
}

}  // namespace
}  // namespace trace
