#include "config/cf_config_json.h"

#include "base/format.h"
#include "base/json.h"
#include "base/path.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace config {

base::Result<std::string> getHomeDirectory() {
  std::string home = platform::getEnv("HOME");
  if (!home.empty()) return home;
  auto fromRecord = platform::userRecordHomeDir();
  if (!fromRecord) {
    return base::fail(base::Sprintf("Error trying to get home directory: %s", {fromRecord.error()}));
  }
  return *fromRecord;
}

base::Result<std::string> getConfigFileContents() {
  auto home = getHomeDirectory();
  if (!home) {
    return base::fail(base::Sprintf("Error trying to access cf config.json file: %s", {home.error()}));
  }
  // CF_HOME names the directory that holds ".cf", as the Cloud Foundry CLI
  // itself reads it; taking it as the directory of the file would make
  // every command fail for users who set it.
  std::string parent = platform::getEnv("CF_HOME");
  if (parent.empty()) parent = *home;
  const std::string path = base::joinPath({parent, ".cf", "config.json"});
  auto content = readConfigFile(path);
  if (!content) {
    return base::fail(base::Sprintf("Error trying to access cf config.json file: %s", {content.error().error}));
  }
  return std::move(*content);
}

base::Result<CFConfigJson> decodeCFConfigJson(std::string_view content) {
  CFConfigJson record;
  if (auto decoded = base::json::Decode(content, record); !decoded) {
    return base::fail(base::Sprintf("Error getting cf config: %s", {decoded.error()}));
  }
  return record;
}

base::Result<CFConfigJson> GetCFConfigJson() {
  auto content = getConfigFileContents();
  if (!content) return base::fail(base::Sprintf("Error getting cf config: %s", {content.error()}));
  return decodeCFConfigJson(*content);
}

}  // namespace config
