#include "commands/environment.h"

#include "base/secrets.h"

namespace commands {

CommandEnv environmentOf(plugin::PluginContext& context, std::vector<std::string> args, terminal::UI& ui) {
  CommandEnv env;
  env.ui = &ui;
  env.accessToken = context.AccessToken();
  base::hideAccessToken(env.accessToken);
  env.apiEndpoint = context.ApiEndpoint();
  env.userName = context.Username();
  env.orgName = context.CurrentOrg().Name;
  env.args = std::move(args);
  return env;
}

}  // namespace commands
