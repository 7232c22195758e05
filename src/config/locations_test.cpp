#include "config/locations.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/scoped_env.h"

namespace config {
namespace {

using testing_support::ScopedEnv;

TEST(Locations, CorvalaHomeNamesTheParentOfDotCorvala) {
  ScopedEnv home("CORVALA_HOME", "/srv/cv//x/");
  EXPECT_EQ(ConfigDir(), "/srv/cv/x/.corvala");
  EXPECT_EQ(ConfigFilePath(), "/srv/cv/x/.corvala/config.json");
  EXPECT_EQ(PluginRepoDir(), "/srv/cv/x/.corvala/plugins");
  EXPECT_EQ(PluginDir("sorvane"), "/srv/cv/x/.corvala/plugins/sorvane");
}

TEST(Locations, EmptyCorvalaHomeCountsAsUnset) {
  ScopedEnv cv("CORVALA_HOME", "");
  ScopedEnv home("HOME", "/home/ann");
  EXPECT_EQ(ConfigFilePath(), "/home/ann/.corvala/config.json");
}

TEST(Locations, HomeFromEnvironment) {
  ScopedEnv cv("CORVALA_HOME", std::nullopt);
  ScopedEnv home("HOME", "/home/bob");
  EXPECT_EQ(UserHomeDir(), "/home/bob");
  EXPECT_EQ(ConfigDir(), "/home/bob/.corvala");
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
    auto get = [&](std::string_view name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(windowsUserHomeDir(get), c.home);
  }
}

}  // namespace
}  // namespace config
