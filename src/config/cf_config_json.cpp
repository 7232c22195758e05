/*
 * Turns the CLI's configuration file into a CFConfigJson in three steps: find the path, read text
 * already checked as JSON, decode it. GetCFConfigJson starts again from the environment and the
 * disk on each call, as nothing is kept in between. A step that fails ends the call, and the
 * helpers below wrap its error so that the message tells how far it got.
 */
#include "config/cf_config_json.h"

#include "base/format.h"
#include "base/json.h"
#include "config/cf_file.h"
#include "platform/platform.h"

namespace config {
namespace {

base::Error accessError(const base::Error& reason) {
  return base::Error(base::Sprintf("Error trying to access cf config.json file: %s", {reason}));
}

base::Error getError(const base::Error& reason) {
  return base::Error(base::Sprintf("Error getting cf config: %s", {reason}));
}

// Takes the record by value, so fields filled before a decoding error are dropped with it.
base::Result<CFConfigJson> decoded(const base::Status& status, CFConfigJson record) {
  if (!status) return std::unexpected(getError(status.error()));
  return record;
}

}  // namespace

base::Result<std::string> getHomeDirectory() {
  std::string home = platform::getEnv("HOME");
  if (!home.empty()) return home;
  auto fromRecord = platform::userRecordHomeDir();
  if (!fromRecord) {
    return base::fail(base::Sprintf("Error trying to get home directory: %s", {fromRecord.error()}));
  }
  return *fromRecord;
}

base::Result<std::string> getConfigFilePath() {
  auto home = getHomeDirectory();
  if (!home) return std::unexpected(accessError(home.error()));
  return cfFileUnder(*home);
}

base::Result<CFConfigJson> decodeCFConfigJson(std::string_view content) {
  CFConfigJson record;
  const auto status = base::json::Decode(content, record);
  return decoded(status, std::move(record));
}

base::Result<CFConfigJson> GetCFConfigJson() {
  auto path = getConfigFilePath();
  if (!path) return std::unexpected(getError(path.error()));
  auto content = readCFFile(*path);
  if (!content) {
    const CFFileError& failure = content.error();
    // Malformed text was read without trouble, so it gets the outer prefix alone. A missing or
    // unreadable file gets both: "Error getting cf config: Error trying to access cf config.json
    // file: ...".
    if (failure.fault == CFFileFault::malformed) return std::unexpected(getError(failure.error));
    return std::unexpected(getError(accessError(failure.error)));
  }
  // The syntax is checked already.
  CFConfigJson record;
  const auto status = base::json::DecodeChecked(*content, record);
  return decoded(status, std::move(record));
}

}  // namespace config
