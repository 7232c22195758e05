#pragma once
// The host configuration store: every question about the host CLI's session
// and settings. Session values come from the Cloud Foundry CLI's file (see
// cf_session.h); the host's own settings live in the host configuration
// file, loaded once on first use and saved whole after every change. The
// getters answer from what could be read; LoadSession and LoadSettings tell
// whether a file could be read, and each writer returns its save's error.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "config/cf_session.h"
#include "config/config_file.h"

namespace config {

struct PluginRepoEntry {
  std::string Name;
  std::string Url;

  static constexpr std::string_view kJsonGoType = "models.PluginRepo";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Url", r.Url);
  }
  bool operator==(const PluginRepoEntry&) const = default;
};

// The content of the host configuration file, in the order it is written.
struct CorvalaConfigData {
  std::string CliInfoEndpoint;
  std::string CliDownloadPage;
  std::string CliLatestVersion;
  std::string MinCliVersion;
  std::string MinRecommendedCliVersion;
  // Never set is written as null.
  std::optional<std::vector<PluginRepoEntry>> PluginRepos;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;

  static constexpr std::string_view kJsonGoType = "configuration.CorvalaConfigData";
  static void jsonFields(auto& r, auto& f) {
    f("CliInfoEndpoint", r.CliInfoEndpoint);
    f("CliDownloadPage", r.CliDownloadPage);
    f("CliLatestVersion", r.CliLatestVersion);
    f("MinCliVersion", r.MinCliVersion);
    f("MinRecommendedCliVersion", r.MinRecommendedCliVersion);
    f("PluginRepos", r.PluginRepos);
    f("Locale", r.Locale);
    f("Trace", r.Trace);
    f("ColorEnabled", r.ColorEnabled);
    f("HTTPTimeout", r.HTTPTimeout, base::json::GoType("int"));
  }
};

// The host's endpoints, fixed when the program is built.
std::string_view DefaultPluginRepoUrl();
std::string_view DefaultCliInfoEndpoint();
std::string_view DefaultCliDownloadPage();

// The file's content as written: two-space indent, keys in field order, no
// line break at the end.
std::string encodeCorvalaConfig(const CorvalaConfigData& data);

// -1, 0 or 1. Components between dots are compared as text, byte by byte
// (so 1.10 is below 1.9); extra components that are all "0" change nothing.
int CompareVersion(std::string_view a, std::string_view b);

// A load error tells whether the file was missing.
using LoadStatus = std::expected<void, ReadError>;

class Persistor {
 public:
  virtual ~Persistor() = default;
  // Fills `data` from the file; what was decoded before an error stays.
  virtual LoadStatus Load(CorvalaConfigData& data) = 0;
  virtual base::Status Save(const CorvalaConfigData& data) = 0;
};

class DiskPersistor final : public Persistor {
 public:
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  // A file holding only null is refused: it carries no settings.
  LoadStatus Load(CorvalaConfigData& data) override;
  // Mode 0600; missing parent directories are created 0700.
  base::Status Save(const CorvalaConfigData& data) override;

 private:
  std::string filePath_;
};

// The read side of the store, as the plugin context forwards it.
class Reader {
 public:
  virtual ~Reader() = default;

  virtual std::string AccessToken() const = 0;
  virtual std::string ApiEndpoint() const = 0;
  virtual std::string ApiVersion() const = 0;
  virtual std::string AuthenticationEndpoint() const = 0;
  virtual std::string CliDownloadPage() const = 0;
  virtual std::string CliInfoEndpoint() const = 0;
  virtual std::string CliLatestVersion() const = 0;
  virtual std::string ColorEnabled() const = 0;
  virtual std::string DopplerEndpoint() const = 0;
  virtual int64_t HTTPTimeout() const = 0;
  virtual bool HasAPIEndpoint() const = 0;
  virtual bool HasOrganization() const = 0;
  virtual bool HasSpace() const = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual bool IsMinCliVersion(std::string_view version) const = 0;
  virtual std::string Locale() const = 0;
  virtual std::string LoggregatorEndpoint() const = 0;
  virtual std::string MinCliVersion() const = 0;
  virtual std::string MinRecommendedCliVersion() const = 0;
  virtual OrganizationRecord OrganizationFields() const = 0;
  // The first entry whose name matches under case folding, and whether
  // there is one.
  virtual std::pair<PluginRepoEntry, bool> PluginRepo(std::string_view name) const = 0;
  virtual std::vector<PluginRepoEntry> PluginRepos() const = 0;
  virtual std::string RefreshToken() const = 0;
  virtual SpaceRecord SpaceFields() const = 0;
  virtual std::string Trace() const = 0;
  virtual std::string UaaEndpoint() const = 0;
  virtual std::string UserEmail() const = 0;
  virtual std::string UserGuid() const = 0;
  virtual std::string Username() const = 0;
};

class coreConfig final : public Reader {
 public:
  coreConfig(std::unique_ptr<Persistor> persistor, std::unique_ptr<CFSession> cf);

  // The Cloud Foundry session's CFSession::Load.
  base::Status LoadSession() const;
  // Loads the host file the first time only (a missing one is created with
  // the default repository) and tells every time how that went: what was
  // decoded before an error stays.
  base::Status LoadSettings() const;

  std::string AccessToken() const override;
  std::string ApiEndpoint() const override;
  std::string ApiVersion() const override;
  std::string AuthenticationEndpoint() const override;
  std::string CliDownloadPage() const override;
  std::string CliInfoEndpoint() const override;
  std::string CliLatestVersion() const override;
  std::string ColorEnabled() const override;
  std::string DopplerEndpoint() const override;
  int64_t HTTPTimeout() const override;
  bool HasAPIEndpoint() const override;
  bool HasOrganization() const override;
  bool HasSpace() const override;
  bool IsLoggedIn() const override;
  bool IsMinCliVersion(std::string_view version) const override;
  std::string Locale() const override;
  std::string LoggregatorEndpoint() const override;
  std::string MinCliVersion() const override;
  std::string MinRecommendedCliVersion() const override;
  OrganizationRecord OrganizationFields() const override;
  std::pair<PluginRepoEntry, bool> PluginRepo(std::string_view name) const override;
  std::vector<PluginRepoEntry> PluginRepos() const override;
  std::string RefreshToken() const override;
  SpaceRecord SpaceFields() const override;
  std::string Trace() const override;
  std::string UaaEndpoint() const override;
  std::string UserEmail() const override;
  std::string UserGuid() const override;
  std::string Username() const override;

  // Session writers, handed to the Cloud Foundry session unchanged.
  base::Status SetApiEndpoint(std::string_view endpoint);
  base::Status SetAuthenticationEndpoint(std::string_view endpoint);
  base::Status SetLoggregatorEndpoint(std::string_view endpoint);
  base::Status SetDopplerEndpoint(std::string_view endpoint);
  base::Status SetUaaEndpoint(std::string_view endpoint);
  base::Status SetAccessToken(std::string_view token);
  base::Status SetRefreshToken(std::string_view token);
  base::Status SetOrganizationFields(const OrganizationRecord& organization);
  base::Status SetSpaceFields(const SpaceRecord& space);
  base::Status ClearSession();

  // Host-file writers: each saves the whole record, even over a file that
  // could not be decoded, and returns the save's error.
  base::Status SetCliInfoEndpoint(std::string_view endpoint);
  base::Status SetCliDownloadPage(std::string_view page);
  base::Status SetCliLatestVersion(std::string_view version);
  base::Status SetMinCliVersion(std::string_view version);
  base::Status SetMinRecommendedCliVersion(std::string_view version);
  // Appends, even when an entry of that name exists.
  base::Status SetPluginRepo(const PluginRepoEntry& repo);
  // Removes the first entry whose lower-cased name equals the lower-cased
  // `name`; saves even when there is none.
  base::Status UnSetPluginRepo(std::string_view name);
  base::Status SetLocale(std::string_view locale);
  base::Status SetTrace(std::string_view trace);
  base::Status SetColorEnabled(std::string_view enabled);
  base::Status SetHTTPTimeout(int64_t timeout);

 private:
  template <class Pick>
  auto read(Pick pick) const;
  template <class Change>
  base::Status write(Change change);

  // Runs once, with lock_ held in either mode, and keeps its error.
  void loadOnce() const;
  std::optional<base::Error> loadOrCreate() const;

  mutable std::once_flag initOnce_;
  mutable std::optional<base::Error> settingsError_;
  mutable std::shared_mutex lock_;
  mutable CorvalaConfigData data_;
  std::unique_ptr<Persistor> persistor_;
  std::unique_ptr<CFSession> cf_;
};

// A store over the host configuration file at ConfigFilePath().
std::unique_ptr<coreConfig> NewCoreConfig();

// A store over the host file at `path` and the Cloud Foundry CLI's file at
// CFSessionFilePath(). Nothing is read yet.
std::unique_ptr<coreConfig> NewCoreConfigFromPath(std::string path);

}  // namespace config
