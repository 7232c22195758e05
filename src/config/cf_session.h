#pragma once
// The session the Cloud Foundry CLI keeps in its configuration file: API
// endpoint, service endpoints, tokens, the targeted organisation and space,
// and the user named by the access token. Loaded once, by Load or the first
// question, and guarded by its own lock; the writers update the file in
// place and keep every key they do not know.
//
// The access token is never written to any message.

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace config {

struct QuotaRecord {
  std::string Name;
  int64_t MemoryLimit = 0;
  int64_t InstanceMemoryLimit = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;

  static constexpr std::string_view kJsonGoType = "models.QuotaFields";
  static void jsonFields(auto& r, auto& f) {
    f("Name", "name", r.Name);
    f("MemoryLimit", "memory_limit", r.MemoryLimit);
    f("InstanceMemoryLimit", "instance_memory_limit", r.InstanceMemoryLimit);
    f("RoutesLimit", "total_routes", r.RoutesLimit, base::json::GoType("int"));
    f("ServicesLimit", "total_services", r.ServicesLimit, base::json::GoType("int"));
    f("NonBasicServicesAllowed", "non_basic_services_allowed", r.NonBasicServicesAllowed);
  }
  bool operator==(const QuotaRecord&) const = default;
};

struct OrganizationRecord {
  std::string Guid;
  std::string Name;
  QuotaRecord QuotaDefinition;

  static constexpr std::string_view kJsonGoType = "models.OrganizationFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
    f("QuotaDefinition", r.QuotaDefinition);
  }
  bool operator==(const OrganizationRecord&) const = default;
};

struct SpaceRecord {
  std::string Guid;
  std::string Name;
  bool AllowSSH = false;

  static constexpr std::string_view kJsonGoType = "models.SpaceFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
    f("AllowSSH", r.AllowSSH);
  }
  bool operator==(const SpaceRecord&) const = default;
};

// The keys of the file this layer reads; members are named after them.
struct CFSessionData {
  std::string Target;
  std::string ApiVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndPoint;
  std::string DopplerEndPoint;
  std::string UaaEndpoint;
  std::string AccessToken;
  std::string RefreshToken;
  OrganizationRecord OrganizationFields;
  SpaceRecord SpaceFields;

  static constexpr std::string_view kJsonGoType = "core_config.Data";
  static void jsonFields(auto& r, auto& f) {
    f("Target", r.Target);
    f("ApiVersion", r.ApiVersion);
    f("AuthorizationEndpoint", r.AuthorizationEndpoint);
    f("LoggregatorEndPoint", r.LoggregatorEndPoint);
    f("DopplerEndPoint", r.DopplerEndPoint);
    f("UaaEndpoint", r.UaaEndpoint);
    f("AccessToken", r.AccessToken);
    f("RefreshToken", r.RefreshToken);
    f("OrganizationFields", r.OrganizationFields);
    f("SpaceFields", r.SpaceFields);
  }
};

// The claims read from the access token.
struct TokenInfo {
  std::string Username;
  std::string Email;
  std::string UserGuid;

  static constexpr std::string_view kJsonGoType = "core_config.TokenInfo";
  static void jsonFields(auto& r, auto& f) {
    f("Username", "user_name", r.Username);
    f("Email", "email", r.Email);
    f("UserGuid", "user_id", r.UserGuid);
  }
  bool operator==(const TokenInfo&) const = default;
};

// The claims of a stored token ("bearer HEADER.PAYLOAD.SIGNATURE"): the
// second space-separated part, its second dot-separated segment, base64 in
// either the standard or the URL-safe alphabet with or without padding,
// read as JSON. Anything that does not decode gives empty claims.
TokenInfo tokenInfoFromAccessToken(std::string_view accessToken);

// The file's content as a generic value with its numbers kept as written,
// as the writers keep it; null counts as an empty object. Nothing when it
// is not a JSON object, or nests deeper than base::json::kMaxDepth.
std::optional<base::json::Value> parseSessionDocument(std::string_view content);

// $CF_HOME/.cf/config.json when CF_HOME is set and not empty, else
// <home>/.cf/config.json, home as the host finds it (platform::userHomeDir):
// the host hands its plugins the session it uses itself.
std::string CFSessionFilePath();

class CFSession {
 public:
  // Nothing is read until Load or the first question.
  explicit CFSession(std::string filePath);

  const std::string& filePath() const { return filePath_; }

  // Reads the file, the first time only, and tells every time how that
  // went: a missing file is an empty session; the error names a file that
  // cannot be read or decoded, never its token. The questions answer from
  // what could be read, so a caller that must not go on with a broken
  // session asks this first.
  base::Status Load() const;

  std::string ApiEndpoint() const;
  std::string ApiVersion() const;
  std::string AuthenticationEndpoint() const;
  std::string LoggregatorEndpoint() const;
  std::string DopplerEndpoint() const;
  std::string UaaEndpoint() const;
  std::string AccessToken() const;
  std::string RefreshToken() const;
  OrganizationRecord OrganizationFields() const;
  SpaceRecord SpaceFields() const;

  // Target and API version both set.
  bool HasAPIEndpoint() const;
  // An access token is stored.
  bool IsLoggedIn() const;
  // Both the GUID and the name are set.
  bool HasOrganization() const;
  bool HasSpace() const;

  std::string Username() const;
  std::string UserGuid() const;
  std::string UserEmail() const;

  // Each writer changes the session in memory and saves the file, where
  // only the keys it changes are replaced, and returns the save's error. A
  // file that exists but could not be read is never overwritten: that is
  // the error then.
  base::Status SetApiEndpoint(std::string_view endpoint);
  base::Status SetAuthenticationEndpoint(std::string_view endpoint);
  base::Status SetLoggregatorEndpoint(std::string_view endpoint);
  base::Status SetDopplerEndpoint(std::string_view endpoint);
  base::Status SetUaaEndpoint(std::string_view endpoint);
  base::Status SetAccessToken(std::string_view token);
  base::Status SetRefreshToken(std::string_view token);
  base::Status SetOrganizationFields(const OrganizationRecord& organization);
  base::Status SetSpaceFields(const SpaceRecord& space);
  // Forgets the tokens, the organisation and the space.
  base::Status ClearSession();

 private:
  // Copies what `pick` takes from the loaded session.
  template <class Pick>
  auto read(Pick pick) const;
  // Applies `change`, then saves the named keys.
  template <class Change>
  base::Status write(std::initializer_list<std::string_view> keys, Change change);

  // Both run with mutex_ held.
  void loadLocked() const;
  base::Status saveLocked(std::initializer_list<std::string_view> keys);
  std::optional<base::Error> readFile() const;

  std::string filePath_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable std::optional<base::Error> loadError_;
  mutable CFSessionData data_;
  // The whole file as read, so that saving keeps what this layer ignores.
  mutable base::json::Value document_ = base::json::Value::object();
  mutable bool documentUsable_ = true;
};

}  // namespace config
