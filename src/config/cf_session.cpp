#include "config/cf_session.h"

#include <array>
#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace config {
namespace {

constexpr std::string_view kCFDirName = ".cf";
constexpr std::string_view kCFFileName = "config.json";

// The 6-bit value of a base64 character of either alphabet, or -1.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Standard or URL-safe base64, padded or not. JWT segments are URL-safe and
// unpadded, while the Cloud Foundry CLI once read only the standard form.
std::optional<std::string> decodeBase64(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && text.ends_with('=')) {
    text.remove_suffix(1);
    ++padding;
  }
  if (text.size() % 4 == 1) return std::nullopt;
  if (padding > 0 && (text.size() + padding) % 4 != 0) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (char c : text) {
    const int digit = base64Digit(c);
    if (digit < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(digit);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

// Replaces the value of every member whose key matches `key` without regard
// to ASCII case, or appends the member when there is none.
void setMember(base::json::Value& document, std::string_view key, const base::json::Value& value) {
  bool found = false;
  for (auto& [name, member] : document.get_ref<base::json::Object&>()) {
    if (base::equalFoldAscii(name, key)) {
      member = value;
      found = true;
    }
  }
  if (!found) document[std::string(key)] = value;
}

// The file as a generic value with its numbers kept as written; null
// counts as an empty object. Nothing when it is not an object.
std::optional<base::json::Value> parseDocument(const std::string& content) {
  try {
    base::json::Value parsed = base::json::Value::parse(content, nullptr, false);
    if (parsed.is_null()) return base::json::Value::object();
    if (parsed.is_object()) return parsed;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

TokenInfo tokenInfoFromAccessToken(std::string_view accessToken) {
  const auto words = base::split(accessToken, " ");
  if (words.size() < 2) return {};
  const auto segments = base::split(words[1], ".");
  if (segments.size() < 3) return {};
  const auto payload = decodeBase64(segments[1]);
  if (!payload) return {};
  TokenInfo info;
  if (!base::json::Decode(*payload, info)) return {};
  return info;
}

std::string CFSessionFilePath() {
  std::string parent = platform::getEnv("CF_HOME");
  if (parent.empty()) parent = platform::userHomeDir();
  return base::joinPath({parent, kCFDirName, kCFFileName});
}

CFSession::CFSession(std::string filePath, ErrorHandler onError)
    : filePath_(std::move(filePath)), onError_(std::move(onError)) {}

std::optional<base::Error> CFSession::loadLocked() const {
  if (loaded_) return std::nullopt;
  loaded_ = true;
  auto content = readConfigFile(filePath_);
  if (!content) {
    if (content.error().notFound) return std::nullopt;
    documentUsable_ = false;
    return content.error().error;
  }
  auto document = parseDocument(*content);
  documentUsable_ = document.has_value();
  if (document) document_ = std::move(*document);
  if (auto decoded = base::json::Decode(*content, data_); !decoded) {
    return base::Error(filePath_ + ": " + decoded.error().text());
  }
  return std::nullopt;
}

std::optional<base::Error> CFSession::saveLocked(std::initializer_list<std::string_view> keys) {
  if (!documentUsable_) {
    return base::Error(filePath_ + " was not saved: its content could not be read as a JSON object");
  }
  auto fresh = parseDocument(base::json::Encode(data_));
  if (!fresh) return base::Error(filePath_ + " was not saved: the session could not be encoded");
  for (std::string_view key : keys) setMember(document_, key, (*fresh)[std::string(key)]);
  if (auto written = writeConfigFile(filePath_, base::json::EncodeIndent(document_, "", "  ")); !written) {
    return written.error();
  }
  return std::nullopt;
}

void CFSession::report(const std::optional<base::Error>& failure) const {
  if (failure && onError_) onError_(*failure);
}

template <class Pick>
auto CFSession::read(Pick pick) const {
  std::optional<base::Error> failure;
  decltype(pick(data_)) value{};
  {
    std::lock_guard guard(mutex_);
    failure = loadLocked();
    value = pick(data_);
  }
  // Reported outside the lock, so that a handler may use the session.
  report(failure);
  return value;
}

template <class Change>
void CFSession::write(std::initializer_list<std::string_view> keys, Change change) {
  std::optional<base::Error> loadFailure;
  std::optional<base::Error> saveFailure;
  {
    std::lock_guard guard(mutex_);
    loadFailure = loadLocked();
    change(data_);
    saveFailure = saveLocked(keys);
  }
  report(loadFailure);
  report(saveFailure);
}

std::string CFSession::ApiEndpoint() const {
  return read([](const CFSessionData& d) { return d.Target; });
}
std::string CFSession::ApiVersion() const {
  return read([](const CFSessionData& d) { return d.ApiVersion; });
}
std::string CFSession::AuthenticationEndpoint() const {
  return read([](const CFSessionData& d) { return d.AuthorizationEndpoint; });
}
std::string CFSession::LoggregatorEndpoint() const {
  return read([](const CFSessionData& d) { return d.LoggregatorEndPoint; });
}
std::string CFSession::DopplerEndpoint() const {
  return read([](const CFSessionData& d) { return d.DopplerEndPoint; });
}
std::string CFSession::UaaEndpoint() const {
  return read([](const CFSessionData& d) { return d.UaaEndpoint; });
}
std::string CFSession::AccessToken() const {
  return read([](const CFSessionData& d) { return d.AccessToken; });
}
std::string CFSession::RefreshToken() const {
  return read([](const CFSessionData& d) { return d.RefreshToken; });
}
OrganizationRecord CFSession::OrganizationFields() const {
  return read([](const CFSessionData& d) { return d.OrganizationFields; });
}
SpaceRecord CFSession::SpaceFields() const {
  return read([](const CFSessionData& d) { return d.SpaceFields; });
}

bool CFSession::HasAPIEndpoint() const {
  return read([](const CFSessionData& d) { return !d.Target.empty() && !d.ApiVersion.empty(); });
}
bool CFSession::IsLoggedIn() const {
  return read([](const CFSessionData& d) { return !d.AccessToken.empty(); });
}
bool CFSession::HasOrganization() const {
  return read([](const CFSessionData& d) {
    return !d.OrganizationFields.Guid.empty() && !d.OrganizationFields.Name.empty();
  });
}
bool CFSession::HasSpace() const {
  return read([](const CFSessionData& d) { return !d.SpaceFields.Guid.empty() && !d.SpaceFields.Name.empty(); });
}

std::string CFSession::Username() const { return tokenInfoFromAccessToken(AccessToken()).Username; }
std::string CFSession::UserGuid() const { return tokenInfoFromAccessToken(AccessToken()).UserGuid; }
std::string CFSession::UserEmail() const { return tokenInfoFromAccessToken(AccessToken()).Email; }

void CFSession::SetApiEndpoint(std::string_view endpoint) {
  write({"Target"}, [&](CFSessionData& d) { d.Target = endpoint; });
}
void CFSession::SetAuthenticationEndpoint(std::string_view endpoint) {
  write({"AuthorizationEndpoint"}, [&](CFSessionData& d) { d.AuthorizationEndpoint = endpoint; });
}
void CFSession::SetLoggregatorEndpoint(std::string_view endpoint) {
  write({"LoggregatorEndPoint"}, [&](CFSessionData& d) { d.LoggregatorEndPoint = endpoint; });
}
void CFSession::SetDopplerEndpoint(std::string_view endpoint) {
  write({"DopplerEndPoint"}, [&](CFSessionData& d) { d.DopplerEndPoint = endpoint; });
}
void CFSession::SetUaaEndpoint(std::string_view endpoint) {
  write({"UaaEndpoint"}, [&](CFSessionData& d) { d.UaaEndpoint = endpoint; });
}
void CFSession::SetAccessToken(std::string_view token) {
  write({"AccessToken"}, [&](CFSessionData& d) { d.AccessToken = token; });
}
void CFSession::SetRefreshToken(std::string_view token) {
  write({"RefreshToken"}, [&](CFSessionData& d) { d.RefreshToken = token; });
}
void CFSession::SetOrganizationFields(const OrganizationRecord& organization) {
  write({"OrganizationFields"}, [&](CFSessionData& d) { d.OrganizationFields = organization; });
}
void CFSession::SetSpaceFields(const SpaceRecord& space) {
  write({"SpaceFields"}, [&](CFSessionData& d) { d.SpaceFields = space; });
}
void CFSession::ClearSession() {
  write({"AccessToken", "RefreshToken", "OrganizationFields", "SpaceFields"}, [](CFSessionData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

}  // namespace config
