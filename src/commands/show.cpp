#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/deployment.h"

namespace commands {

base::Status MultiCmd::show() {
  base::FlagSet flags("show");
  FlagSetDescriptor descriptor{"show", 1, &flags};
  auto positional = parseFlagset(descriptor, true);
  if (!positional) return base::fail(i18n::myT("{{.Err}}\n", {{"Err", positional.error()}}));
  const std::string& depIdOrLabel = positional->front();
  ui->Say("%s", {i18n::T("Showing status for deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...",
                         {{"DepIdOrLabel", EntityNameColor(depIdOrLabel)},
                          {"SpaceName", EntityNameColor(spaceGuid ? *spaceGuid : std::string())}})});
  auto [deployment, error] = getDeploymentByLabelOrId(depIdOrLabel);
  if (error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*error);
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  DumpDeployment2(*this, deployment);
  return base::ok();
}

}  // namespace commands
