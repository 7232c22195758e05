/*
 * Builds the paths in layers: ConfigDir alone chooses the parent directory, and the file, plugin
 * repository and plugin paths are joined onto its result, so a change there moves them all.
 */
#include "config/locations.h"

#include "base/path.h"
#include "platform/platform.h"

namespace config {
namespace {
constexpr std::string_view kHomeVariable = "CORVALA_HOME";
constexpr std::string_view kConfigDirName = ".corvala";
constexpr std::string_view kConfigFileName = "config.json";
constexpr std::string_view kPluginRepoDirName = "plugins";
}  // namespace

std::string UserHomeDir() { return platform::userHomeDir(); }

std::string windowsUserHomeDir(const std::function<std::string(std::string_view)>& getEnv) {
  // Joined as plain text with no separator: "C:" and "\Users\ann" give "C:\Users\ann". USERPROFILE
  // is read only when both are empty, so a lone HOMEDRIVE gives "C:".
  std::string home = getEnv("HOMEDRIVE") + getEnv("HOMEPATH");
  if (home.empty()) home = getEnv("USERPROFILE");
  return home;
}

std::string ConfigDir() {
  std::string parent = platform::getEnv(kHomeVariable);
  if (parent.empty()) parent = UserHomeDir();
  return base::joinPath({parent, std::string(kConfigDirName)});
}

std::string ConfigFilePath() { return base::joinPath({ConfigDir(), std::string(kConfigFileName)}); }

std::string PluginRepoDir() { return base::joinPath({ConfigDir(), std::string(kPluginRepoDirName)}); }

std::string PluginDir(std::string_view pluginName) {
  return base::joinPath({PluginRepoDir(), std::string(pluginName)});
}

std::string HostColorSetting() { return platform::getEnv("CORVALA_COLOR"); }

}  // namespace config
