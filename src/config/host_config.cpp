/*
 * Answers questions about the host's settings from one record kept in memory, and passes session
 * questions on to the Cloud Foundry session object. The record is filled through a Persistor on
 * the first settings call, read or write; a missing file is replaced by a default record that is
 * saved at once. Getters copy a value out under a shared lock, while setters change the record and
 * save it under an exclusive lock. The outcome of the first load is kept, and LoadSettings reports
 * it for the life of the store.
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

// The endpoint fields stay empty, so the getters fall back to the build's defaults and the new
// file does not pin them.
CorvalaConfigData defaultRecord() {
  CorvalaConfigData data;
  data.PluginRepos = std::vector<PluginRepoEntry>{{std::string(kDefaultRepoName), std::string(DefaultPluginRepoUrl())}};
  return data;
}

// Meant for content that has already decoded: there, a first non-blank character 'n' can only
// begin null. For " null" the search stops at index 1.
bool holdsNull(const std::string& content) {
  const size_t first = content.find_first_not_of(" \t\r\n");
  return first != std::string::npos && content[first] == 'n';
}

// Extra components of the longer version matter only when one is not "0".
bool allZero(const std::vector<std::string>& parts, size_t from) {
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

// The first differing component decides: 6.7.0 against 6.11.2 gives 1, because "7" sorts after
// "11" as text. If the common part is equal, the longer side wins unless its extra components are
// all "0": 1.0.1 against 1 gives 1, while 1.0 against 1 gives 0.
int CompareVersion(std::string_view a, std::string_view b) {
  const std::vector<std::string> left = base::split(a, ".");
  const std::vector<std::string> right = base::split(b, ".");
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  if (right.size() > common) return allZero(right, common) ? 0 : -1;
  if (left.size() > common) return allZero(left, common) ? 0 : 1;
  return 0;
}

LoadStatus DiskPersistor::Load(CorvalaConfigData& data) {
  auto content = readConfigFile(filePath_);
  if (!content) return std::unexpected(content.error());
  if (auto decoded = base::json::Decode(*content, data); !decoded) {
    // The false marks the file as present but unreadable, which keeps loadOrCreate from saving the
    // defaults over it.
    return std::unexpected(ReadError{decoded.error(), false});
  }
  // Go would load such a file as empty and say nothing; it is a damaged file.
  if (holdsNull(*content)) {
    return std::unexpected(ReadError{base::Error(filePath_ + " holds null instead of the host settings"), false});
  }
  return {};
}

base::Status DiskPersistor::Save(const CorvalaConfigData& data) {
  return writeConfigFile(filePath_, encodeCorvalaConfig(data));
}

coreConfig::coreConfig(std::unique_ptr<Persistor> persistor, std::unique_ptr<CFSession> cf)
    : persistor_(std::move(persistor)), cf_(std::move(cf)) {}

base::Status coreConfig::LoadSession() const { return cf_->Load(); }

base::Status coreConfig::LoadSettings() const {
  std::shared_lock guard(lock_);
  loadOnce();
  if (settingsError_) return std::unexpected(*settingsError_);
  return base::ok();
}

// Fills data_ even when the caller holds lock_ only in shared mode. That works because readers
// pass through here before touching data_, and call_once makes the others wait until the first has
// finished; writers are kept out by the shared lock. settingsError_ is written only here, so a
// later successful save does not clear it.
void coreConfig::loadOnce() const {
  std::call_once(initOnce_, [&] { settingsError_ = loadOrCreate(); });
}

std::optional<base::Error> coreConfig::loadOrCreate() const {
  // Decodes straight into data_, so the fields read before an error remain available to the
  // getters.
  auto loaded = persistor_->Load(data_);
  if (loaded) return std::nullopt;
  if (!loaded.error().notFound) return loaded.error().error;
  // Set before the save, so the defaults serve in memory even if they cannot be written.
  data_ = defaultRecord();
  if (auto saved = persistor_->Save(data_); !saved) return saved.error();
  return std::nullopt;
}

// Returns by value, so the result is a copy made while the lock is held and stays valid after
// later writes.
template <class Pick>
auto coreConfig::read(Pick pick) const {
  std::shared_lock guard(lock_);
  loadOnce();
  return pick(data_);
}

// Loading first matters: the whole record is saved, so a change made to an unloaded record would
// wipe the other settings in the file. A failed save does not undo the change in memory. `change`
// must not call this store's settings getters, as they would lock lock_ again on the same thread.
template <class Change>
base::Status coreConfig::write(Change change) {
  std::unique_lock guard(lock_);
  loadOnce();
  change(data_);
  return persistor_->Save(data_);
}

// Session calls use neither lock_ nor loadOnce, so they do not read or create the host file.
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

// Only an empty string selects the default; a value of one space is returned as it is.
std::string coreConfig::CliDownloadPage() const {
  std::string page = read([](const CorvalaConfigData& d) { return d.CliDownloadPage; });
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
  return read([](const CorvalaConfigData& d) { return d.PluginRepos.value_or(std::vector<PluginRepoEntry>{}); });
}
std::pair<PluginRepoEntry, bool> coreConfig::PluginRepo(std::string_view name) const {
  // PluginRepos returns a copy that lives until the loop ends, so moving an entry out leaves the
  // stored list intact.
  for (PluginRepoEntry& repo : PluginRepos()) {
    if (equalFold(repo.Name, name)) return {std::move(repo), true};
  }
  return {PluginRepoEntry{}, false};
}
std::string coreConfig::Trace() const {
  return read([](const CorvalaConfigData& d) { return d.Trace; });
}

base::Status coreConfig::SetApiEndpoint(std::string_view endpoint) { return cf_->SetApiEndpoint(endpoint); }
base::Status coreConfig::SetAuthenticationEndpoint(std::string_view endpoint) { return cf_->SetAuthenticationEndpoint(endpoint); }
base::Status coreConfig::SetLoggregatorEndpoint(std::string_view endpoint) { return cf_->SetLoggregatorEndpoint(endpoint); }
base::Status coreConfig::SetDopplerEndpoint(std::string_view endpoint) { return cf_->SetDopplerEndpoint(endpoint); }
base::Status coreConfig::SetUaaEndpoint(std::string_view endpoint) { return cf_->SetUaaEndpoint(endpoint); }
base::Status coreConfig::SetAccessToken(std::string_view token) { return cf_->SetAccessToken(token); }
base::Status coreConfig::SetRefreshToken(std::string_view token) { return cf_->SetRefreshToken(token); }
base::Status coreConfig::SetOrganizationFields(const OrganizationRecord& organization) {
  return cf_->SetOrganizationFields(organization);
}
base::Status coreConfig::SetSpaceFields(const SpaceRecord& space) { return cf_->SetSpaceFields(space); }
base::Status coreConfig::ClearSession() { return cf_->ClearSession(); }

base::Status coreConfig::SetCliInfoEndpoint(std::string_view endpoint) {
  return write([&](CorvalaConfigData& d) { d.CliInfoEndpoint = endpoint; });
}
base::Status coreConfig::SetCliDownloadPage(std::string_view page) {
  return write([&](CorvalaConfigData& d) { d.CliDownloadPage = page; });
}
base::Status coreConfig::SetCliLatestVersion(std::string_view version) {
  return write([&](CorvalaConfigData& d) { d.CliLatestVersion = version; });
}
base::Status coreConfig::SetMinCliVersion(std::string_view version) {
  return write([&](CorvalaConfigData& d) { d.MinCliVersion = version; });
}
base::Status coreConfig::SetMinRecommendedCliVersion(std::string_view version) {
  return write([&](CorvalaConfigData& d) { d.MinRecommendedCliVersion = version; });
}
base::Status coreConfig::SetPluginRepo(const PluginRepoEntry& repo) {
  return write([&](CorvalaConfigData& d) {
    // A list that was never set must exist before an entry can be appended.
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}
base::Status coreConfig::UnSetPluginRepo(std::string_view name) {
  return write([&](CorvalaConfigData& d) {
    // Leaves a never-set list unset, so the save still writes null rather than an empty list.
    if (!d.PluginRepos) return;
    auto& repos = *d.PluginRepos;
    for (auto it = repos.begin(); it != repos.end(); ++it) {
      if (equalLower(it->Name, name)) {
        repos.erase(it);
        // Leaves at once, because erase has invalidated the iterator; later entries of the same
        // name stay.
        return;
      }
    }
  });
}
base::Status coreConfig::SetLocale(std::string_view locale) {
  return write([&](CorvalaConfigData& d) { d.Locale = locale; });
}
base::Status coreConfig::SetTrace(std::string_view trace) {
  return write([&](CorvalaConfigData& d) { d.Trace = trace; });
}
base::Status coreConfig::SetColorEnabled(std::string_view enabled) {
  return write([&](CorvalaConfigData& d) { d.ColorEnabled = enabled; });
}
base::Status coreConfig::SetHTTPTimeout(int64_t timeout) {
  return write([&](CorvalaConfigData& d) { d.HTTPTimeout = timeout; });
}

std::unique_ptr<coreConfig> NewCoreConfig() { return NewCoreConfigFromPath(ConfigFilePath()); }

std::unique_ptr<coreConfig> NewCoreConfigFromPath(std::string path) {
  return std::make_unique<coreConfig>(std::make_unique<DiskPersistor>(std::move(path)),
                                      std::make_unique<CFSession>(CFSessionFilePath()));
}

}  // namespace config
