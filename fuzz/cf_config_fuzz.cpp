// The Cloud Foundry CLI's configuration file as the plugin reads it: the
// few values every command needs, the session with the user named by its
// access token, and a writer that must keep every other member.
//
// The input is the file's content, read through the bounded read. After
// the space is written, the file reads back with that space, and every
// member the writer does not own is still there unchanged. No value is
// copied or compared by recursion here, so that the deepest nesting the
// decoder lets through cannot overflow the stack of the target itself.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/strings.h"
#include "config/cf_config_json.h"
#include "config/cf_session.h"
#include "config/config_file.h"
#include "fuzz_support.h"
#include "testing/temp_dir.h"

namespace {

const std::string& sessionFile() {
  static testing_support::TempDir dir;
  static const std::string path = dir.str() + "/config.json";
  return path;
}

void writeFile(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}


void readEverything(const config::CFSession& session) {
  (void)session.ApiEndpoint();
  (void)session.ApiVersion();
  (void)session.AuthenticationEndpoint();
  (void)session.LoggregatorEndpoint();
  (void)session.DopplerEndpoint();
  (void)session.UaaEndpoint();
  (void)session.RefreshToken();
  (void)session.OrganizationFields();
  (void)session.HasAPIEndpoint();
  (void)session.IsLoggedIn();
  (void)session.HasOrganization();
  (void)session.HasSpace();
  (void)session.Username();
  (void)session.UserGuid();
  (void)session.UserEmail();
}

// Members other than SpaceFields keep their values across the write.
// Compared as written, since nlohmann compares by recursion.
void requireOthersKept(const base::json::Value& before, const base::json::Value& after) {
  for (const auto& [key, value] : before.items()) {
    if (base::equalFoldAscii(key, "SpaceFields")) continue;
    const auto found = after.find(key);
    fuzz::require(found != after.end() && base::json::Encode(*found) == base::json::Encode(value),
                  "the writer keeps the members it does not own", key);
  }
}

void writeSpaceAndReadBack(std::string_view content) {
  const std::string& path = sessionFile();
  writeFile(path, content);
  config::CFSession session(path);
  readEverything(session);
  const config::SpaceRecord space{"space-guid", "dev\u00e9", true};
  const bool saved = session.SetSpaceFields(space).has_value();
  if (!session.Load() || !saved) return;

  config::CFSession reread(path);
  const config::SpaceRecord got = reread.SpaceFields();
  fuzz::require(reread.Load().has_value(), "a saved session reads without error");
  fuzz::require(got == space, "a saved space reads back");
  const auto before = config::parseSessionDocument(content);
  const auto after = config::parseSessionDocument(config::readConfigFile(path).value_or(std::string()));
  if (before && after) requireOthersKept(*before, *after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content = fuzz::asText(data, size);
  if (const auto decoded = config::decodeCFConfigJson(content)) {
    (void)config::tokenInfoFromAccessToken(decoded->AccessToken);
  }
  (void)config::tokenInfoFromAccessToken(content);
  writeSpaceAndReadBack(content);
  return 0;
}
