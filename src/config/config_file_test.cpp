/*
 * Checks configuration file reading and writing on a real file system: what gets created and with
 * which modes, how a missing file is told from an unreadable one, and where the size cap falls.
 * Content that was written is read back with readConfigFile, so the two functions are also held to
 * the same cap.
 */
#include "config/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "testing/fifo.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"
#ifndef _WIN32
#include <unistd.h>
#endif

namespace config {
namespace {

using testing_support::kFilesHaveModes;
using testing_support::TempDir;
using ::testing::StartsWith;

// The structure starts zeroed and the result of stat is not looked at, so a missing file shows up
// as mode 0 and fails the comparison.
mode_t modeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ConfigFile, WriteCreatesPrivateDirectoriesAndFile) {
  TempDir dir;
  // Two missing levels show that each created directory gets the private mode, not just the last.
  const std::string file = dir.str() + "/a/b/config.json";
  ASSERT_TRUE(writeConfigFile(file, "{}"));
  if (kFilesHaveModes) {
    EXPECT_EQ(modeOf(dir.str() + "/a"), 0700u);
    EXPECT_EQ(modeOf(dir.str() + "/a/b"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
  }
  auto back = readConfigFile(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "{}");
}

TEST(ConfigFile, RewriteTruncates) {
  TempDir dir;
  // The first content is the longer one, so that leftovers would show: without truncation the file
  // would read "shortg first content".
  const std::string file = dir.write("c.json", "a long first content");
  ASSERT_TRUE(writeConfigFile(file, "short"));
  EXPECT_EQ(*readConfigFile(file), "short");
}

TEST(ConfigFile, MissingFileIsReportedAsNotFound) {
  TempDir dir;
  auto missing = readConfigFile(dir.str() + "/none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound);
  // The wording of the reason depends on the platform, so only the prefix is checked everywhere.
  EXPECT_THAT(missing.error().error.text(), StartsWith("open " + dir.str() + "/none.json: "));
  if (testing_support::kPosixReasons) {
    EXPECT_EQ(missing.error().error.text(), "open " + dir.str() + "/none.json: no such file or directory");
  }
  EXPECT_FALSE(FileExists(dir.str() + "/none.json"));
}

TEST(ConfigFile, ParentThatIsAFileCannotHoldTheFile) {
  TempDir dir;
  dir.write("plain", "x");
  auto written = writeConfigFile(dir.str() + "/plain/config.json", "{}");
  ASSERT_FALSE(written);
  // The error names the parent that is in the way, not the file asked for.
  EXPECT_EQ(written.error().text(), "mkdir " + dir.str() + "/plain: not a directory");
}

// Anything in place of the file that is not a regular file within the cap
// is refused as unreadable: nothing waits for a writer, nothing is read
// without end.
TEST(ConfigFile, ReadsOnlyARegularFileWithinTheCap) {
  TempDir dir;
  const std::string atCap = dir.write("at-cap.json", "");
  // Resizing sets the length to 16,777,216 bytes without the test having to build that content.
  std::filesystem::resize_file(atCap, kMaxConfigFileSize);
  auto whole = readConfigFile(atCap);
  ASSERT_TRUE(whole) << whole.error().error.text();
  EXPECT_EQ(whole->size(), kMaxConfigFileSize);

  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases;
  const std::string overCap = dir.write("over-cap.json", "");
  std::filesystem::resize_file(overCap, kMaxConfigFileSize + 1);
  cases.push_back({overCap, "file too large"});
#ifndef _WIN32
  const std::string zero = dir.str() + "/zero.json";
  // The link's target decides: reading it would never reach an end, and opening a fifo that has no
  // writer would block.
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  cases.push_back({zero, "not a regular file"});
  const std::string fifo = dir.str() + "/fifo.json";
  ASSERT_TRUE(testing_support::makeFifo(fifo));
  cases.push_back({fifo, "not a regular file"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // There are two layers of result: the outer is empty when the call did not return in time, the
    // inner is what readConfigFile gave.
    auto read = testing_support::returnsPromptly(c.path, [&] { return readConfigFile(c.path); });
    ASSERT_TRUE(read) << "the read waits";
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error().error.text(), "read " + c.path + ": " + c.reason);
    // This flag matters to callers: coreConfig answers a missing file by saving defaults in its
    // place.
    EXPECT_FALSE(read->error().notFound);
  }
}

TEST(ConfigFile, WritesNothingThatReadingWouldRefuse) {
  TempDir dir;
  const std::string file = dir.write("c.json", "{}");
  auto refused = writeConfigFile(file, std::string(kMaxConfigFileSize + 1, ' '));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "write " + file + ": file too large");
  EXPECT_EQ(*readConfigFile(file), "{}");
  // Exactly the cap is accepted both ways; one byte more was refused above.
  ASSERT_TRUE(writeConfigFile(file, std::string(kMaxConfigFileSize, ' ')));
  EXPECT_EQ(readConfigFile(file)->size(), kMaxConfigFileSize);
}

}  // namespace
}  // namespace config
