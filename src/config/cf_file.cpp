/*
 * Builds the path of the CLI's configuration file and reads its text, sorting failures into three
 * faults so that each reader can word or forgive them in its own way.
 */
#include "config/cf_file.h"

#include "base/json.h"
#include "base/path.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace config {

std::string cfFileUnder(std::string_view home) {
  // CF_HOME names the directory that holds ".cf", as the Cloud Foundry CLI
  // itself reads it.
  std::string parent = platform::getEnv("CF_HOME");
  if (parent.empty()) parent = home;
  return base::joinPath({parent, ".cf", "config.json"});
}

std::expected<std::string, CFFileError> readCFFile(const std::string& path) {
  auto content = readConfigFile(path);
  if (!content) {
    const CFFileFault fault = content.error().notFound ? CFFileFault::missing : CFFileFault::unreadable;
    return std::unexpected(CFFileError{content.error().error, fault});
  }
  // Checked here once, so callers can go straight to DecodeChecked or to a parser that expects
  // valid text.
  if (auto valid = base::json::CheckValid(*content); !valid) {
    return std::unexpected(CFFileError{valid.error(), CFFileFault::malformed});
  }
  return std::move(*content);
}

}  // namespace config
