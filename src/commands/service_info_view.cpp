// The service's own description, beside the endpoint the plugin talks to.

#include <string>

#include "base/quote.h"
#include "base/url.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "terminal/color.h"

namespace commands {

void RenderServiceInfo(CommandTask& cmd, const Session& session, const model::UpdateServerInfo& info) {
  cmd.ui().Say("%s %s",
              {terminal::HeaderColor(i18n::T("service endpoint:")), base::withPasswordHidden(session.serviceEndpoint)});
  cmd.ui().Say("%s %s", {terminal::HeaderColor(i18n::T("server version:")), base::lineSafe(info.Version)});
  if (!info.UiEndpoint.empty()) {
    cmd.ui().Say("%s %s", {terminal::HeaderColor(i18n::T("UI endpoint:")), base::lineSafe(info.UiEndpoint)});
  }
  cmd.ui().Say("%s", {terminal::HeaderColor(i18n::T("backends:"))});
  for (const auto& backend : info.CloudBackends) cmd.ui().Say("   %s", {base::lineSafe(backend)});
}

}  // namespace commands
