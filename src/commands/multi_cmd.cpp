#include "commands/multi_cmd.h"

#include "commands/command_catalog.h"
#include "commands/dispatch.h"
#include "commands/environment.h"
#include "commands/session_guards.h"
#include "terminal/ui.h"

namespace commands {

plugin::PluginMetadata MultiCmd::GetMetadata() { return catalogMetadata(); }

base::Ending MultiCmd::Run(plugin::PluginContext& context, std::vector<std::string> args) {
  // The host's session file is read once, before anything is printed: a
  // file that cannot be read ends every command the same way.
  if (auto loaded = context.LoadSession(); !loaded) {
    return base::Ending(2, "Configuration error: " + loaded.error().text() + "\n", base::Stream::Error);
  }
  terminal::UI& ui = terminal::StdUI();
  if (!config::PanicOnNoEndpoint(context, ui)) return base::Ending(2);
  if (!config::PanicOnNotLoggedIn(context, ui)) return base::Ending(2);
  return dispatch(environmentOf(context, std::move(args), ui), registry_);
}

}  // namespace commands
