/*
 * Stops a command early when the session lacks an API endpoint or a login: a guard returns at once
 * if its condition holds, otherwise it names the command to run and ends through
 * terminal::PanicQuietly.
 */
#include "config/guards.h"

#include "terminal/color.h"

namespace config {
namespace {
constexpr std::string_view kCommandPrefix = "corvala ";
}  // namespace

std::string getCommandPrompt(std::string_view command) {
  return terminal::CommandColor(std::string(kCommandPrefix) + std::string(command));
}

void PanicOnNoEndpoint(configChecker& config, terminal::UI& ui) {
  if (config.HasAPIEndpoint()) return;
  ui.Say("No API endpoint set. Use '%s' to set an endpoint.\n", {getCommandPrompt("api")});
  terminal::PanicQuietly();
}

void PanicOnNotLoggedIn(configChecker& config, terminal::UI& ui) {
  if (config.IsLoggedIn()) return;
  ui.Say("Not logged in. Use '%s' to log in.\n", {getCommandPrompt("login")});
  terminal::PanicQuietly();
}

}  // namespace config
