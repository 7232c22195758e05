#include "config/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/temp_dir.h"
#include "testing/this_system.h"

namespace config {
namespace {

using testing_support::kFilesHaveModes;
using testing_support::TempDir;
using ::testing::StartsWith;

mode_t modeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ConfigFile, WriteCreatesPrivateDirectoriesAndFile) {
  TempDir dir;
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
  const std::string file = dir.write("c.json", "a long first content");
  ASSERT_TRUE(writeConfigFile(file, "short"));
  EXPECT_EQ(*readConfigFile(file), "short");
}

TEST(ConfigFile, MissingFileIsReportedAsNotFound) {
  TempDir dir;
  auto missing = readConfigFile(dir.str() + "/none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound);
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
  EXPECT_EQ(written.error().text(), "mkdir " + dir.str() + "/plain: not a directory");
}

}  // namespace
}  // namespace config
