/*
 * Checks the two things both configuration readers share: how readCFFile classifies what it finds
 * at a path, and where each reader looks for the file. The tests work on a temporary directory and
 * on scoped environment variables, so neither depends on the home directory of the user who runs
 * them.
 */
#include "config/cf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/cf_config_json.h"
#include "config/cf_session.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"

namespace config {
namespace {

using testing_support::nativePath;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(ReadCFFile, TellsTheFaultApart) {
  TempDir dir;
  const std::string file = dir.str() + "/config.json";
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: a directory in its place
    std::optional<CFFileFault> fault;    // none: read
  };
  // The long run of brackets is never closed either, but what matters is that such depth comes
  // back as an ordinary malformed fault.
  const Case cases[] = {
      {"valid", R"({"Target":"t"})", std::nullopt},
      {"null", "null", std::nullopt},
      {"cut short", R"({"Target":)", CFFileFault::malformed},
      {"nested past the limit", std::string(20000, '['), CFFileFault::malformed},
      {"a directory", std::nullopt, CFFileFault::unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and a directory left there would block the next file, so each
    // starts from nothing.
    std::filesystem::remove_all(file);
    if (c.content) {
      dir.write("config.json", *c.content);
    } else {
      std::filesystem::create_directory(file);
    }
    auto read = readCFFile(file);
    if (!c.fault) {
      ASSERT_TRUE(read) << read.error().error.text();
      EXPECT_EQ(*read, *c.content);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().fault, *c.fault) << read.error().error.text();
    }
  }
  // The last case left a directory at the path; with it gone, the same path now serves as the
  // missing file.
  std::filesystem::remove_all(file);
  auto missing = readCFFile(file);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().fault, CFFileFault::missing);
}

// The session reader takes the home the host takes (on Windows HOMEDRIVE
// and HOMEPATH first); the space/locale reader takes HOME first everywhere.
// CF_HOME, when set, overrides both alike.
TEST(CFFileLocation, EachReaderFindsTheHomeByItsOwnRule) {
  // All four variables get different values, so the path that comes out shows which of them was
  // used.
  ScopedEnv home("HOME", "/posix/home");
  ScopedEnv drive("HOMEDRIVE", "C:");
  ScopedEnv path("HOMEPATH", "/windows/home");
  ScopedEnv profile("USERPROFILE", "/profile");
  const std::string hostHome = testing_support::kPosix ? "/posix/home" : "C:/windows/home";
  const std::optional<std::string> cfHomes[] = {std::nullopt, "/cf"};
  for (const auto& cfHome : cfHomes) {
    SCOPED_TRACE(cfHome.value_or("CF_HOME unset"));
    // Lives for one round of the loop; the first round runs with CF_HOME unset, even if the test's
    // caller had set it.
    ScopedEnv set("CF_HOME", cfHome);
    auto optionsFile = getConfigFilePath();
    ASSERT_TRUE(optionsFile) << optionsFile.error().text();
    EXPECT_EQ(*optionsFile, nativePath(cfHome.value_or("/posix/home") + "/.cf/config.json"));
    EXPECT_EQ(CFSessionFilePath(), nativePath(cfHome.value_or(hostHome) + "/.cf/config.json"));
  }
}

}  // namespace
}  // namespace config
