/*
 * Checks how the Cloud Foundry configuration file is found, read and decoded, down to the exact
 * wording of the errors. The fixture tests put a file, or something else, under a temporary home
 * directory and call GetCFConfigJson, so they cover the whole path from environment to record. The
 * decoding tests pass text straight to decodeCFConfigJson and touch no file. Expected messages
 * carry a prefix for each layer the error went through, so rewording one in the reader breaks
 * several tests here.
 */
#include "config/cf_config_json.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "base/json.h"
#include "config/config_file.h"
#include "testing/fifo.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"
#ifndef _WIN32
#include <unistd.h>

#include "testing/without_root.h"
#endif

namespace config {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// A file that cannot be opened gives an empty string, which then fails in the calling test as a
// decoding error rather than here.
std::string vector(const std::string& name) {
  std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// home is declared first because homeEnv is built from its path. Members are destroyed in reverse
// order, so both environment guards end before the directory object does.
class CFConfigJsonTest : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv homeEnv{"HOME", home.str()};
  ScopedEnv cfHome{"CF_HOME", std::nullopt};
};

TEST_F(CFConfigJsonTest, ReadsLoggedInExampleFromHome) {
  home.write(".cf/config.json", vector("cf_config_example_logged_in.json"));
  auto cfg = GetCFConfigJson();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_FALSE(cfg->SpaceFields.Guid.empty());
  EXPECT_FALSE(cfg->SpaceFields.Name.empty());
  EXPECT_FALSE(cfg->OrganizationFields.Name.empty());
  EXPECT_TRUE(cfg->AccessToken.starts_with("bearer "));
}

TEST_F(CFConfigJsonTest, ApiOnlyExampleHasLocaleAndNoSpace) {
  home.write(".cf/config.json", vector("cf_config_example_api_only.json"));
  auto cfg = GetCFConfigJson();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->Locale, "fr-FR");
  EXPECT_EQ(cfg->SpaceFields.Guid, "");
}

TEST_F(CFConfigJsonTest, CfHomeNamesTheDirectoryHoldingDotCf) {
  TempDir cf;
  // The three files differ in their Guid, so the result shows which path was read: g-1 for .cf
  // under CF_HOME, wrong for CF_HOME itself, home for HOME.
  cf.write(".cf/config.json", R"({"SpaceFields":{"Guid":"g-1","Name":"dev"}})");
  cf.write("config.json", R"({"SpaceFields":{"Guid":"wrong","Name":"wrong"}})");
  home.write(".cf/config.json", R"({"SpaceFields":{"Guid":"home","Name":"home"}})");
  ScopedEnv set("CF_HOME", cf.str());
  auto cfg = GetCFConfigJson();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->SpaceFields.Guid, "g-1");
}

TEST_F(CFConfigJsonTest, EmptyCfHomeCountsAsUnset) {
  home.write(".cf/config.json", R"({"Locale":"fr_FR"})");
  ScopedEnv set("CF_HOME", "");
  auto cfg = GetCFConfigJson();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->Locale, "fr_FR");
}

TEST_F(CFConfigJsonTest, MissingFileNamesThePath) {
  auto cfg = GetCFConfigJson();
  ASSERT_FALSE(cfg);
  // GetCFConfigJson adds the first prefix and getConfigFileContents the second; the rest comes
  // from readConfigFile.
  const std::string head = "Error getting cf config: Error trying to access cf config.json file: open " +
                           testing_support::nativePath(home.str() + "/.cf/config.json") + ": ";
  EXPECT_TRUE(cfg.error().text().starts_with(head)) << cfg.error().text();
  if (testing_support::kPosixReasons) {
    EXPECT_EQ(cfg.error().text(), head + "no such file or directory");
  }
}

TEST_F(CFConfigJsonTest, UnreadableFileIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "a file without read permission needs POSIX modes";
#else
  std::string file = home.write(".cf/config.json", R"({"Locale":"fr_FR"})");
  ASSERT_TRUE(testing_support::giveToNobody(home.path()));
  // Read by a child that is not root, which would read any file.
  auto read = [] {
    return testing_support::runWithoutRoot([] {
      auto cfg = GetCFConfigJson();
      return cfg ? "read, locale " + cfg->Locale : cfg.error().text();
    });
  };
  // The reader can reach the file while it may read it.
  EXPECT_EQ(read(), "read, locale fr_FR");
  ::chmod(file.c_str(), 0);
  EXPECT_EQ(read(), "Error getting cf config: Error trying to access cf config.json file: open " + file +
                        ": permission denied");
#endif
}

TEST_F(CFConfigJsonTest, DirectoryInPlaceOfFileIsAnError) {
  std::filesystem::create_directories(home.path() / ".cf" / "config.json");
  auto cfg = GetCFConfigJson();
  ASSERT_FALSE(cfg);
  // Linux opens a directory and fails to read it; Windows fails to open it.
  const std::string operation = testing_support::kPosix ? "read " : "open ";
  EXPECT_TRUE(cfg.error().text().starts_with("Error getting cf config: Error trying to access cf config.json file: " + operation))
      << cfg.error().text();
}

// What stands in place of the file: each is refused as unreadable, at once.
TEST_F(CFConfigJsonTest, NothingButARegularFileWithinTheCapIsRead) {
  const std::string file = (home.path() / ".cf" / "config.json").string();
  struct Case {
    const char* name;
    std::function<void()> put;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"over the cap", [&] {
         // The empty file is stretched to one byte past kMaxConfigFileSize, just over the cap,
         // without building that much text.
         home.write(".cf/config.json", "");
         std::filesystem::resize_file(file, kMaxConfigFileSize + 1);
       }, "file too large"},
  };
#ifndef _WIN32
  cases.push_back({"a link to /dev/zero", [&] { ::symlink("/dev/zero", file.c_str()); }, "not a regular file"});
  // Opening a FIFO for reading normally blocks until a writer appears, which is why the call below
  // runs under returnsPromptly.
  cases.push_back({"a FIFO", [&] { testing_support::makeFifo(file); }, "not a regular file"});
#endif
  std::filesystem::create_directories(home.path() / ".cf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and symlink fails if something is already there. Removing a link
    // leaves its target alone, and removing nothing is no error.
    std::filesystem::remove(file);
    c.put();
    // There are two layers here: the outer value is missing when the call did not return in time,
    // the inner one is the Result of the read.
    auto cfg = testing_support::returnsPromptly(file, [] { return GetCFConfigJson(); });
    ASSERT_TRUE(cfg) << "the read waits";
    ASSERT_FALSE(*cfg);
    EXPECT_EQ(cfg->error().text(),
              "Error getting cf config: Error trying to access cf config.json file: read " + file + ": " + c.reason);
  }
}

struct DecodeCase {
  const char* name;
  const char* content;
  const char* error;  // nullptr: decodes
};

TEST(DecodeCFConfigJson, BadContentGivesDecoderMessage) {
  const DecodeCase cases[] = {
      {"empty", "", "Error getting cf config: unexpected end of JSON input"},
      {"not json", "hello", "Error getting cf config: invalid character 'h' looking for beginning of value"},
      {"truncated", "{\"Locale\":", "Error getting cf config: unexpected end of JSON input"},
      {"number for text", R"({"Locale":5})",
       "Error getting cf config: json: cannot unmarshal number into Go value of type string"},
      {"text for record", R"({"SpaceFields":"x"})",
       "Error getting cf config: json: cannot unmarshal string into Go value of type util.CFConfigJsonSpaceFields"},
      {"null", "null", nullptr},
      {"no space fields", R"({"Locale":"de"})", nullptr},
  };
  for (const auto& c : cases) {
    auto cfg = decodeCFConfigJson(c.content);
    if (c.error == nullptr) {
      EXPECT_TRUE(cfg) << c.name << ": " << cfg.error().text();
      // EXPECT_TRUE does not end the test, so the record is touched only when there is one.
      if (cfg) {
        EXPECT_EQ(cfg->SpaceFields.Guid, "") << c.name;
      }
    } else {
      ASSERT_FALSE(cfg) << c.name;
      EXPECT_EQ(cfg.error().text(), c.error) << c.name;
    }
  }
}

TEST(DecodeCFConfigJson, NestingIsCappedWhereGoCapsIt) {
  // The enclosing object is itself one level, so the text nests depth + 1 deep. With kMaxDepth - 1
  // arrays it just reaches the limit, and with kMaxDepth arrays it goes one past it.
  const auto withDeepMember = [](size_t depth) {
    return R"({"Unused":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"Locale":"fr"})";
  };
  auto atLimit = decodeCFConfigJson(withDeepMember(base::json::kMaxDepth - 1));
  ASSERT_TRUE(atLimit) << atLimit.error().text();
  EXPECT_EQ(atLimit->Locale, "fr");
  // The far larger depth must give the same error as one level too many, not exhaust the stack.
  for (size_t depth : {base::json::kMaxDepth, size_t{150000}}) {
    auto past = decodeCFConfigJson(withDeepMember(depth));
    ASSERT_FALSE(past) << depth;
    EXPECT_EQ(past.error().text(), "Error getting cf config: invalid character '[' exceeded max depth");
  }
}

TEST(DecodeCFConfigJson, KeysMatchWithoutRegardToCase) {
  // Other has no matching field and is skipped without an error.
  auto cfg = decodeCFConfigJson(R"({"spacefields":{"guid":"g","NAME":"n"},"locale":"fr","Other":[1,2]})");
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->SpaceFields.Guid, "g");
  EXPECT_EQ(cfg->SpaceFields.Name, "n");
  EXPECT_EQ(cfg->Locale, "fr");
}

TEST(GetHomeDirectory, FallsBackToUserRecordWhenHomeIsEmpty) {
  ScopedEnv home("HOME", "");
  // This needs an account whose user record names a home directory. The value depends on the
  // machine, so it is only checked not to be empty.
  auto dir = getHomeDirectory();
  ASSERT_TRUE(dir) << dir.error().text();
  EXPECT_FALSE(dir->empty());
}

}  // namespace
}  // namespace config
