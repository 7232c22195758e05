/*
 * Keeps the host's settings as one record in a JSON file and offers them together with the session
 * through a single object. Session calls pass straight on to CFSession; the host's own settings go
 * through read and write, which share a lock and load the file on first use. A change is made in
 * memory and the whole record is saved before the lock is released. Errors do not come back from
 * the getters and setters but go to the error handler.
 */
#include "config/host_config.h"

#include <algorithm>

#include "base/strings.h"
#include "config/locations.h"
#include "config/text_fold.h"

#if !defined(CORVALA_DEFAULT_PLUGIN_REPO_URL) || !defined(CORVALA_DEFAULT_CLI_INFO_ENDPOINT) || \
    !defined(CORVALA_DEFAULT_CLI_DOWNLOAD_PAGE)
#error "the host's default endpoints are build settings (see src/config/CMakeLists.txt)"
#endif

namespace config {
namespace {

constexpr std::string_view kDefaultRepoName = "Corvala";

// Only the plugin repository is filled in. The info endpoint and download page stay empty in the
// record, and their getters supply the build's defaults, so those addresses are not fixed in the
// saved file.
CorvalaConfigData defaultRecord() {
  CorvalaConfigData data;
  data.PluginRepos = std::vector<PluginRepoEntry>{{std::string(kDefaultRepoName), std::string(DefaultPluginRepoUrl())}};
  return data;
}

// Meant for content that has already decoded: in valid JSON, a first letter "n" outside a string
// can only begin null, so one character settles it.
bool holdsNull(const std::string& content) {
  const size_t first = content.find_first_not_of(" \t\r\n");
  return first != std::string::npos && content[first] == 'n';
}

// Extra components of the longer version matter only when one is not "0".
bool allZero(const std::vector<std::string>& parts, size_t from) {
  // Starting at the end of the list gives true, as there is nothing left to object to.
  for (size_t i = from; i < parts.size(); ++i) {
    if (parts[i] != "0") return false;
  }
  return true;
}

}  // namespace

std::string_view DefaultPluginRepoUrl() { return CORVALA_DEFAULT_PLUGIN_REPO_URL; }
std::string_view DefaultCliInfoEndpoint() { return CORVALA_DEFAULT_CLI_INFO_ENDPOINT; }
std::string_view DefaultCliDownloadPage() { return CORVALA_DEFAULT_CLI_DOWNLOAD_PAGE; }

std::string encodeCorvalaConfig(const CorvalaConfigData& data) {
  return base::json::EncodeIndent(data, "", "  ");
}

// Returns -1, 0 or 1. The first component that differs decides and the rest are not looked at:
// "1.2.9" against "1.3.0" is settled at the second component and gives -1.
int CompareVersion(std::string_view a, std::string_view b) {
  const std::vector<std::string> left = base::split(a, ".");
  const std::vector<std::string> right = base::split(b, ".");
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  // When the shared components are equal, trailing zeros do not count: "1.2" equals "1.2.0", but
  // against "1.2.1" it gives -1.
  if (right.size() > common) return allZero(right, common) ? 0 : -1;
  if (left.size() > common) return allZero(left, common) ? 0 : 1;
  return 0;
}

LoadStatus DiskPersistor::Load(CorvalaConfigData& data) {
  auto content = readConfigFile(filePath_);
  if (!content) return std::unexpected(content.error());
  if (auto decoded = base::json::Decode(*content, data); !decoded) {
    // The false flag keeps a file that exists but does not decode from being taken for a missing
    // one, which loadOnce would replace with defaults.
    return std::unexpected(ReadError{decoded.error(), false});
  }
  // Go would load such a file as empty and say nothing; it is a damaged file.
  if (holdsNull(*content)) {
    return std::unexpected(ReadError{base::Error(filePath_ + " holds null instead of the host settings"), false});
  }
  return {};
}

// The file is written from the record alone, not merged with what is on disk.
base::Status DiskPersistor::Save(const CorvalaConfigData& data) {
  return writeConfigFile(filePath_, encodeCorvalaConfig(data));
}

// Takes over both stores and reads nothing yet; the settings file is loaded by the first read or
// write. The handler may be empty, as it is tested before each call.
coreConfig::coreConfig(std::unique_ptr<Persistor> persistor, std::unique_ptr<CFSession> cf, ErrorHandler onError)
    : onError_(std::move(onError)), persistor_(std::move(persistor)), cf_(std::move(cf)) {}

// Needs lock_ held by the caller. A shared lock is enough, because call_once lets one thread fill
// data_ while other readers wait for it. The failure goes only to the call that did the loading;
// later calls get nothing and the load is not tried again, so a bad file is reported once.
std::optional<base::Error> coreConfig::loadOnce() const {
  std::optional<base::Error> failure;
  std::call_once(initOnce_, [&] {
    auto loaded = persistor_->Load(data_);
    if (loaded) return;
    if (!loaded.error().notFound) {
      failure = loaded.error().error;
      return;
    }
    // A missing file means a first run: the defaults are used and saved. Should that save fail,
    // the defaults still serve from memory and the error is passed on.
    data_ = defaultRecord();
    if (auto saved = persistor_->Save(data_); !saved) failure = saved.error();
  });
  return failure;
}

// The error handler runs after the lock is released, so that it may use the
// store itself.
template <class Pick>
auto coreConfig::read(Pick pick) const {
  std::optional<base::Error> failure;
  // The value is a copy made under the lock, so it stays valid after the lock is gone. It is
  // created empty first, so whatever pick returns must have a default constructor.
  decltype(pick(data_)) value{};
  {
    std::shared_lock guard(lock_);
    failure = loadOnce();
    value = pick(data_);
  }
  if (failure && onError_) onError_(*failure);
  return value;
}

template <class Change>
void coreConfig::write(Change change) {
  // The two failures are kept apart because one call can meet both, and the handler then gets them
  // in the order they happened.
  std::optional<base::Error> loadFailure;
  std::optional<base::Error> saveFailure;
  {
    // The lock is exclusive and not recursive: change must work on the record it is given and not
    // call back into this object.
    std::unique_lock guard(lock_);
    loadFailure = loadOnce();
    change(data_);
    // A failed save does not undo the change, so later reads return the new value even though the
    // file lacks it.
    if (auto saved = persistor_->Save(data_); !saved) saveFailure = saved.error();
  }
  if (loadFailure && onError_) onError_(*loadFailure);
  if (saveFailure && onError_) onError_(*saveFailure);
}

// The session calls take neither this object's lock nor its loading step, so they work without the
// settings file ever being read. Their errors go through the handler that CFSession was given
// itself.
std::string coreConfig::AccessToken() const { return cf_->AccessToken(); }
std::string coreConfig::ApiEndpoint() const { return cf_->ApiEndpoint(); }
std::string coreConfig::ApiVersion() const { return cf_->ApiVersion(); }
std::string coreConfig::AuthenticationEndpoint() const { return cf_->AuthenticationEndpoint(); }
std::string coreConfig::DopplerEndpoint() const { return cf_->DopplerEndpoint(); }
bool coreConfig::HasAPIEndpoint() const { return cf_->HasAPIEndpoint(); }
bool coreConfig::HasOrganization() const { return cf_->HasOrganization(); }
bool coreConfig::HasSpace() const { return cf_->HasSpace(); }
bool coreConfig::IsLoggedIn() const { return cf_->IsLoggedIn(); }
std::string coreConfig::LoggregatorEndpoint() const { return cf_->LoggregatorEndpoint(); }
OrganizationRecord coreConfig::OrganizationFields() const { return cf_->OrganizationFields(); }
std::string coreConfig::RefreshToken() const { return cf_->RefreshToken(); }
SpaceRecord coreConfig::SpaceFields() const { return cf_->SpaceFields(); }
std::string coreConfig::UaaEndpoint() const { return cf_->UaaEndpoint(); }
std::string coreConfig::UserEmail() const { return cf_->UserEmail(); }
std::string coreConfig::UserGuid() const { return cf_->UserGuid(); }
std::string coreConfig::Username() const { return cf_->Username(); }

std::string coreConfig::CliDownloadPage() const {
  std::string page = read([](const CorvalaConfigData& d) { return d.CliDownloadPage; });
  // An empty setting means "not set", so storing an empty string brings the default back.
  return page.empty() ? std::string(DefaultCliDownloadPage()) : page;
}
std::string coreConfig::CliInfoEndpoint() const {
  std::string endpoint = read([](const CorvalaConfigData& d) { return d.CliInfoEndpoint; });
  return endpoint.empty() ? std::string(DefaultCliInfoEndpoint()) : endpoint;
}
std::string coreConfig::CliLatestVersion() const {
  return read([](const CorvalaConfigData& d) { return d.CliLatestVersion; });
}
std::string coreConfig::ColorEnabled() const {
  return read([](const CorvalaConfigData& d) { return d.ColorEnabled; });
}
int64_t coreConfig::HTTPTimeout() const {
  return read([](const CorvalaConfigData& d) { return d.HTTPTimeout; });
}
bool coreConfig::IsMinCliVersion(std::string_view version) const {
  // The minimum itself passes, also when written with fewer components: "1.2" satisfies a minimum
  // of "1.2.0".
  return CompareVersion(version, MinCliVersion()) >= 0;
}
std::string coreConfig::Locale() const {
  return read([](const CorvalaConfigData& d) { return d.Locale; });
}
std::string coreConfig::MinCliVersion() const {
  return read([](const CorvalaConfigData& d) { return d.MinCliVersion; });
}
std::string coreConfig::MinRecommendedCliVersion() const {
  return read([](const CorvalaConfigData& d) { return d.MinRecommendedCliVersion; });
}
std::vector<PluginRepoEntry> coreConfig::PluginRepos() const {
  // A record without a list and one with an empty list look the same to callers.
  return read([](const CorvalaConfigData& d) { return d.PluginRepos.value_or(std::vector<PluginRepoEntry>{}); });
}
std::pair<PluginRepoEntry, bool> coreConfig::PluginRepo(std::string_view name) const {
  // The loop runs over a copy of the list, so moving the match out of it leaves the stored record
  // as it was. The first match wins.
  for (PluginRepoEntry& repo : PluginRepos()) {
    if (equalFold(repo.Name, name)) return {std::move(repo), true};
  }
  return {PluginRepoEntry{}, false};
}
std::string coreConfig::Trace() const {
  return read([](const CorvalaConfigData& d) { return d.Trace; });
}

void coreConfig::SetApiEndpoint(std::string_view endpoint) { cf_->SetApiEndpoint(endpoint); }
void coreConfig::SetAuthenticationEndpoint(std::string_view endpoint) { cf_->SetAuthenticationEndpoint(endpoint); }
void coreConfig::SetLoggregatorEndpoint(std::string_view endpoint) { cf_->SetLoggregatorEndpoint(endpoint); }
void coreConfig::SetDopplerEndpoint(std::string_view endpoint) { cf_->SetDopplerEndpoint(endpoint); }
void coreConfig::SetUaaEndpoint(std::string_view endpoint) { cf_->SetUaaEndpoint(endpoint); }
void coreConfig::SetAccessToken(std::string_view token) { cf_->SetAccessToken(token); }
void coreConfig::SetRefreshToken(std::string_view token) { cf_->SetRefreshToken(token); }
void coreConfig::SetOrganizationFields(const OrganizationRecord& organization) {
  cf_->SetOrganizationFields(organization);
}
void coreConfig::SetSpaceFields(const SpaceRecord& space) { cf_->SetSpaceFields(space); }
void coreConfig::ClearSession() { cf_->ClearSession(); }

void coreConfig::SetCliInfoEndpoint(std::string_view endpoint) {
  write([&](CorvalaConfigData& d) { d.CliInfoEndpoint = endpoint; });
}
void coreConfig::SetCliDownloadPage(std::string_view page) {
  write([&](CorvalaConfigData& d) { d.CliDownloadPage = page; });
}
void coreConfig::SetCliLatestVersion(std::string_view version) {
  write([&](CorvalaConfigData& d) { d.CliLatestVersion = version; });
}
void coreConfig::SetMinCliVersion(std::string_view version) {
  write([&](CorvalaConfigData& d) { d.MinCliVersion = version; });
}
void coreConfig::SetMinRecommendedCliVersion(std::string_view version) {
  write([&](CorvalaConfigData& d) { d.MinRecommendedCliVersion = version; });
}
void coreConfig::SetPluginRepo(const PluginRepoEntry& repo) {
  write([&](CorvalaConfigData& d) {
    // The list can be absent from the record, so it is created before the first entry goes in.
    if (!d.PluginRepos) d.PluginRepos.emplace();
    // Entries are appended without looking for one of the same name; PluginRepo then finds the
    // earlier one.
    d.PluginRepos->push_back(repo);
  });
}
void coreConfig::UnSetPluginRepo(std::string_view name) {
  write([&](CorvalaConfigData& d) {
    // This leaves only the lambda: write still saves the unchanged record.
    if (!d.PluginRepos) return;
    auto& repos = *d.PluginRepos;
    for (auto it = repos.begin(); it != repos.end(); ++it) {
      if (equalLower(it->Name, name)) {
        repos.erase(it);
        // Erasing makes the iterator invalid, so the loop must end here. One call removes at most
        // one entry.
        return;
      }
    }
  });
}
void coreConfig::SetLocale(std::string_view locale) {
  write([&](CorvalaConfigData& d) { d.Locale = locale; });
}
void coreConfig::SetTrace(std::string_view trace) {
  write([&](CorvalaConfigData& d) { d.Trace = trace; });
}
void coreConfig::SetColorEnabled(std::string_view enabled) {
  write([&](CorvalaConfigData& d) { d.ColorEnabled = enabled; });
}
void coreConfig::SetHTTPTimeout(int64_t timeout) {
  write([&](CorvalaConfigData& d) { d.HTTPTimeout = timeout; });
}

std::unique_ptr<coreConfig> NewCoreConfig(ErrorHandler onError) {
  return NewCoreConfigFromPath(ConfigFilePath(), std::move(onError));
}

std::unique_ptr<coreConfig> NewCoreConfigFromPath(std::string path, ErrorHandler onError) {
  // The handler is copied here and moved only in the next statement, since both objects need it.
  // The path argument moves the host's settings alone; the session's file is still found by
  // CFSessionFilePath.
  auto cf = std::make_unique<CFSession>(CFSessionFilePath(), onError);
  return std::make_unique<coreConfig>(std::make_unique<DiskPersistor>(std::move(path)), std::move(cf),
                                      std::move(onError));
}

}  // namespace config
