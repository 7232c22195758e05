/*
 * Runs the plugin executable as a logged-in user with settings the tests control. One example
 * config, parsed once, is written to each session's home directory and also supplies the token and
 * space GUID that tests compare against. run() combines the session's environment with the
 * caller's and starts a process.
 */
#include "plugin_session.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "product.h"

namespace testing_support {
namespace {

// Parsed on the first call, so globals in other files can use it before main().
const nlohmann::json& loggedInConfig() {
  static const nlohmann::json config = [] {
    std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/cf_config_example_logged_in.json");
    return nlohmann::json::parse(in);
  }();
  return config;
}

}  // namespace

PluginSession::PluginSession(std::string endpoint) : endpoint_(std::move(endpoint)) {
  home_.write(".cf/config.json", loggedInConfig().dump(2));
}

// Fixes language, colour and trace settings, so expected output doesn't depend on the developer's
// shell.
std::map<std::string, std::optional<std::string>> PluginSession::environment() const {
  return {{"HOME", home_.str()},
          {"CF_HOME", std::nullopt},
          {"CORVALA_HOME", home_.str()},
          {"CORVALA_TRACE", std::nullopt},
          {"CF_TRACE", std::nullopt},
          {"CORVALA_COLOR", "false"},
          {"CF_COLOR", "false"},
          {"LANG", std::nullopt},
          {"LC_ALL", std::nullopt},
          {"LC_MESSAGES", std::nullopt},
          {"CV_SORVANE_ENDPOINT", endpoint_}};
}

ProcessResult PluginSession::run(const std::vector<std::string>& args,
                                 const std::map<std::string, std::optional<std::string>>& env,
                                 std::chrono::milliseconds limit) const {
  ProcessOptions options;
  options.env = environment();
  // Assignment by key lets the caller's value win.
  for (const auto& [name, value] : env) options.env[name] = value;
  options.limit = limit;
  std::vector<std::string> argv{plugin()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, options);
}

std::string PluginSession::token() {
  const auto& bearer = loggedInConfig().at("AccessToken").get_ref<const std::string&>();
  // "bearer abc" gives "abc"; without a blank, npos + 1 wraps to 0 and the whole text is returned.
  return bearer.substr(bearer.find(' ') + 1);
}

std::string PluginSession::spaceGuid() { 
  return loggedInConfig().at("SpaceFields").at("Guid").get_ref<const std::string&>();
}

std::string PluginSession::plugin() { return productPath("sorvane"); }

}  // namespace testing_support
