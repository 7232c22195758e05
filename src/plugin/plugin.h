#pragma once
// The host protocol: what a plugin implements, what it receives from the
// host, and the entry point that tells a metadata request from a command
// request.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/ending.h"
#include "base/error.h"
#include "config/checker.h"
#include "plugin/protocol.h"
#include "config/cf_session.h"

namespace plugin {

class PluginConfig;

using OrganizationFields = config::OrganizationRecord;
using SpaceFields = config::SpaceRecord;

// The read-only view of the host session handed to Run.
class PluginContext : public config::configChecker {
 public:
  // Reads the Cloud Foundry session, the first time only, and tells every
  // time how that went. The session's questions answer from what could be
  // read: a plugin asks this before them.
  virtual base::Status LoadSession() = 0;

  virtual std::string AccessToken() = 0;
  virtual std::string ApiEndpoint() = 0;
  virtual std::string ApiVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual OrganizationFields CurrentOrg() = 0;
  virtual SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  // The host's own setting, from its configuration file; the error of a
  // file that cannot be read or decoded.
  virtual base::Result<std::string> Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual plugin::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual std::string RefreshToken() = 0;
  virtual std::string UaaEndpoint() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGuid() = 0;
  virtual std::string Username() = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // How the process is to end once the command has run.
  virtual base::Ending Run(PluginContext& context, std::vector<std::string> args) = 0;
};

// The metadata as the host reads it: compact JSON, fields in order.
std::string encodeMetadata(const PluginMetadata& metadata);

// The process's only entry: `argv` is the whole argument list, program
// name first. Returns how the process is to end.
base::Ending Start(Plugin& plugin, std::span<const std::string> argv);

// The context over the host's configuration for the named plugin. Nothing
// is read yet.
std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName);

}  // namespace plugin
