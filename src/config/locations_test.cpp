/*
 * Checks the path rules by setting environment variables for the length of one test and comparing
 * whole paths. The joined paths go through nativePath, so the expectations can be written with
 * forward slashes. The Windows rule takes its variables from a lookup function instead, so it
 * needs no change to the real environment.
 */
#include "config/locations.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/scoped_env.h"
#include "testing/this_system.h"

namespace config {
namespace {

using testing_support::nativePath;
using testing_support::ScopedEnv;
using testing_support::ScopedHome;

TEST(Locations, CorvalaHomeNamesTheParentOfDotCorvala) {
  // The doubled and trailing slashes must vanish from the joined paths.
  ScopedEnv home("CORVALA_HOME", "/srv/cv//x/");
  EXPECT_EQ(ConfigDir(), nativePath("/srv/cv/x/.corvala"));
  EXPECT_EQ(ConfigFilePath(), nativePath("/srv/cv/x/.corvala/config.json"));
  EXPECT_EQ(PluginRepoDir(), nativePath("/srv/cv/x/.corvala/plugins"));
  EXPECT_EQ(PluginDir("sorvane"), nativePath("/srv/cv/x/.corvala/plugins/sorvane"));
}

TEST(Locations, EmptyCorvalaHomeCountsAsUnset) {
  ScopedEnv cv("CORVALA_HOME", "");
  ScopedHome home("/home/ann");
  EXPECT_EQ(ConfigFilePath(), nativePath("/home/ann/.corvala/config.json"));
}

TEST(Locations, HomeFromEnvironment) {
  // CORVALA_HOME would win over the home directory, so it has to be out of the way here.
  ScopedEnv cv("CORVALA_HOME", std::nullopt);
  ScopedHome home("/home/bob");
  EXPECT_EQ(UserHomeDir(), "/home/bob");
  EXPECT_EQ(ConfigDir(), nativePath("/home/bob/.corvala"));
}

TEST(Locations, WindowsHomeRule) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::string home;
  };
  const Case cases[] = {
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\ann"}, {"USERPROFILE", "D:\\p"}}, "C:\\Users\\ann"},
      {{{"HOMEDRIVE", "C:"}}, "C:"},
      {{{"USERPROFILE", "D:\\p"}}, "D:\\p"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // A missing variable reads as an empty string, which is what windowsUserHomeDir tests for.
    auto get = [&](std::string_view name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(windowsUserHomeDir(get), c.home);
  }
}

}  // namespace
}  // namespace config
