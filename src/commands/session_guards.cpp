#include "commands/session_guards.h"

#include "terminal/color.h"

namespace config {
namespace {
constexpr std::string_view kCommandPrefix = "corvala ";
}  // namespace

std::string getCommandPrompt(std::string_view command) {
  return terminal::CommandColor(std::string(kCommandPrefix) + std::string(command));
}

bool PanicOnNoEndpoint(configChecker& config, terminal::UI& ui) {
  if (config.HasAPIEndpoint()) return true;
  ui.Say("No API endpoint set. Use '%s' to set an endpoint.\n", {getCommandPrompt("api")});
  return false;
}

bool PanicOnNotLoggedIn(configChecker& config, terminal::UI& ui) {
  if (config.IsLoggedIn()) return true;
  ui.Say("Not logged in. Use '%s' to log in.\n", {getCommandPrompt("login")});
  return false;
}

}  // namespace config
