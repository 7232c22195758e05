#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

base::Status MultiCmd::info() {
  base::FlagSet flags("service-info");
  FlagSetDescriptor descriptor{"service-info", 0, &flags};
  if (auto parsed = parseFlagset(descriptor, false); !parsed) {
    return base::fail(i18n::myT("{{.Err}}\n", {{"Err", parsed.error()}}));
  }
  model::UpdateServerInfo serverInfo;
  RequestResult result = doRequest("GET", "/info/", decodeInto(serverInfo), std::nullopt);
  if (result.error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result.error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  RenderServiceInfo(*this, serverInfo);
  return base::ok();
}

}  // namespace commands
