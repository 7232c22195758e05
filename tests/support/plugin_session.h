#pragma once
// Test helper: a throw-away user of the real plugin executable: a home
// directory holding a logged-in Cloud Foundry session, an environment with
// nothing inherited that would change the output (no LANG, no trace, no
// colour), and the service endpoint the plugin talks to.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_process.h"
#include "testing/temp_dir.h"

namespace testing_support {

class PluginSession {
 public:
  explicit PluginSession(std::string endpoint);

  // Runs `sorvane <args...>`; `env` is applied on top of the session's.
  ProcessResult run(const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

  std::map<std::string, std::optional<std::string>> environment() const;
  const TempDir& home() const { return home_; }

  // The bearer token of the session (without "bearer ") and its space.
  static std::string token();
  static std::string spaceGuid();
  static std::string plugin();

 private:
  TempDir home_;
  std::string endpoint_;
};

}  // namespace testing_support
