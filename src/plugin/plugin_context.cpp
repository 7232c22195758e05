/*
 * Gives a plugin its view of the host. NewPluginContext finds the plugin's directory, sets up a
 * store for the config.json in it and hands both to a pluginContext, which creates a core
 * configuration of its own for the session questions. The accessors do not call LoadSession for
 * the caller; Locale alone loads something first, namely the settings.
 */
#include <memory>

#include "base/path.h"
#include "config/host_config.h"
#include "config/locations.h"
#include "plugin/plugin.h"
#include "plugin/plugin_config.h"

namespace plugin {
namespace {

// The context over the host configuration store; forwards the session
// questions to it unchanged.
class pluginContext final : public PluginContext {
 public:
  // Takes over the store, which must not be null because PluginConfig() dereferences it unchecked.
  pluginContext(std::unique_ptr<plugin::PluginConfig> pluginConfig, std::string pluginPath)
      : coreConfig_(config::NewCoreConfig()),
        pluginConfig_(std::move(pluginConfig)),
        pluginPath_(std::move(pluginPath)) {}

  base::Status LoadSession() override { return coreConfig_->LoadSession(); }

  std::string AccessToken() override { return coreConfig_->AccessToken(); }
  std::string ApiEndpoint() override { return coreConfig_->ApiEndpoint(); }
  std::string ApiVersion() override { return coreConfig_->ApiVersion(); }
  std::string AuthenticationEndpoint() override { return coreConfig_->AuthenticationEndpoint(); }
  OrganizationFields CurrentOrg() override { return coreConfig_->OrganizationFields(); }
  SpaceFields CurrentSpace() override {
    auto space = coreConfig_->SpaceFields();
    // Only the GUID and the name are carried over; the third member is false whatever the core
    // configuration holds.
    return SpaceFields{space.Guid, space.Name, false};
  }
  std::string DopplerEndpoint() override { return coreConfig_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return coreConfig_->HasAPIEndpoint(); }
  bool HasOrganization() override { return coreConfig_->HasOrganization(); }
  bool HasSpace() override { return coreConfig_->HasSpace(); }
  bool IsLoggedIn() override { return coreConfig_->IsLoggedIn(); }
  base::Result<std::string> Locale() override {
    // Settings are loaded before the locale is read, and a failure there is returned as the error
    // instead of a locale.
    if (auto loaded = coreConfig_->LoadSettings(); !loaded) return std::unexpected(loaded.error());
    return coreConfig_->Locale();
  }
  std::string LoggregatorEndpoint() override { return coreConfig_->LoggregatorEndpoint(); }
  // The context keeps ownership, so the reference must not outlive it.
  plugin::PluginConfig& PluginConfig() override { return *pluginConfig_; }
  std::string PluginDirectory() override { return pluginPath_; }
  std::string RefreshToken() override { return coreConfig_->RefreshToken(); }
  std::string UaaEndpoint() override { return coreConfig_->UaaEndpoint(); }
  std::string UserEmail() override { return coreConfig_->UserEmail(); }
  std::string UserGuid() override { return coreConfig_->UserGuid(); }
  std::string Username() override { return coreConfig_->Username(); }

 private:
  std::unique_ptr<config::coreConfig> coreConfig_;
  std::unique_ptr<plugin::PluginConfig> pluginConfig_;
  std::string pluginPath_;
};

}  // namespace

std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName) {
  std::string dir = config::PluginDir(pluginName);
  // This neither reads nor creates config.json; the store does so at its first Get or Set.
  auto pluginConfig = NewPluginConfig(base::joinPath({dir, "config.json"}));
  return std::make_unique<pluginContext>(std::move(pluginConfig), dir);
}

}  // namespace plugin
