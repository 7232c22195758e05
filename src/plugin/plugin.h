#pragma once
// The host protocol: what a plugin implements, what it receives from the
// host, and the entry point that tells a metadata request from a command
// request.

#include <functional>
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
  using ErrorHandler = std::function<void(const base::Error&)>;

  virtual std::string AccessToken() = 0;
  virtual std::string ApiEndpoint() = 0;
  virtual std::string ApiVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual OrganizationFields CurrentOrg() = 0;
  virtual SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual std::string Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual plugin::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual std::string RefreshToken() = 0;
  virtual void SetErrorHandler(ErrorHandler handler) = 0;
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

// The context over the host's configuration for the named plugin.
std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName);

// Writes the error's text ("Configuration error: ...") on standard error
// and ends the process with status 2: a configuration the host cannot
// read leaves nothing to return to.
[[noreturn]] void defaultErrorHandler(const base::Error& error);

}  // namespace plugin
