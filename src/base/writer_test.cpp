#include "base/writer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/secrets.h"

namespace base {
namespace {

constexpr std::string_view kToken = "eyJhbGciOiJSUzI1NiJ9.payload.signature";
const std::string kHidden(kHiddenValue);

// Hides the secrets in each write it is given, as the writers of the
// standard streams do, and keeps the writes apart.
class HidingWriter final : public Writer {
 public:
  Status Write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    writes_.push_back(hideSecrets(text));
    if (failing_) return fail("write: no space left on device");
    return ok();
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& write : writes_) all += write;
    return all;
  }
  size_t writes() const {
    std::lock_guard lock(mutex_);
    return writes_.size();
  }
  void failFromNow() { failing_ = true; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
  bool failing_ = false;
};

class WriterBufTest : public ::testing::Test {
 protected:
  void SetUp() override { hideAccessToken("bearer " + std::string(kToken)); }
  void TearDown() override { hideAccessToken(""); }

  HidingWriter target;
  WriterBuf buf{target};
  std::ostream out{&buf};
};

TEST_F(WriterBufTest, HoldsWhatIsWrittenInPiecesUntilTheFlush) {
  const std::string t(kToken);
  out << "a: " << t.substr(0, 5);
  out.put(t[5]);
  out << t.substr(6) << '\n';
  EXPECT_EQ(target.writes(), 0u) << "nothing is passed on before the flush";
  out.flush();
  EXPECT_EQ(target.text(), "a: " + kHidden + "\n");
  EXPECT_EQ(target.writes(), 1u);
  out.flush();
  EXPECT_EQ(target.writes(), 1u) << "a flush with nothing held writes nothing";
}

TEST_F(WriterBufTest, PassesALongOutputOnWithoutAFlushAndStillHidden) {
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    out << "row " << i << " bearer " << kToken << '\n';
    expected += "row " + std::to_string(i) + " " + kHidden + "\n";
  }
  EXPECT_GT(target.writes(), 0u);
  out.flush();
  EXPECT_EQ(target.text(), expected);
}

TEST_F(WriterBufTest, OneLongWriteIsHiddenAcrossThePiecesItIsPassedOnIn) {
  std::string text;
  std::string expected;
  // Tokens straddle every boundary of the pieces the buffer passes on.
  for (size_t filler : {65516, 30, 65533, 100000, 1}) {
    text += std::string(filler, 'x') + "Bearer " + std::string(kToken);
    expected += std::string(filler, 'x') + kHidden;
  }
  out << text << std::flush;
  EXPECT_EQ(target.text(), expected);
  EXPECT_GT(target.writes(), 1u);
}

TEST_F(WriterBufTest, ConcurrentWritersKeepTheirLinesAndHideTheToken) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([this] {
      std::ostream own(&buf);
      for (int i = 0; i < 200; ++i) own << (std::string(kToken) + "\n") << std::flush;
    });
  }
  for (auto& writer : writers) writer.join();
  std::istringstream lines(target.text());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line, kHidden);
  EXPECT_EQ(count, 800);
}

TEST_F(WriterBufTest, AFailedWriteMakesTheFlushFail) {
  target.failFromNow();
  out << "lost" << std::flush;
  EXPECT_TRUE(out.bad());
}

TEST(StringWriter, KeepsEverythingWritten) {
  StringWriter writer;
  EXPECT_TRUE(writer.Write("one, ").has_value());
  EXPECT_TRUE(writer.Write("").has_value());
  EXPECT_TRUE(writer.Write("two").has_value());
  EXPECT_EQ(writer.text(), "one, two");
}

}  // namespace
}  // namespace base
