#pragma once
// The two fixed blocks the commands print: one deployment in detail, and
// the service's own description.

#include "commands/command_task.h"
#include "model/deployment.h"

namespace commands {

// The detail view of one deployment, written through the command's UI.
void DumpDeployment2(CommandTask& c, const model::Deployment& deployment);

// The service endpoint in use and the service's version, web address and
// back ends, written through the command's UI.
void RenderServiceInfo(CommandTask& cmd, const Session& session, const model::UpdateServerInfo& info);

}  // namespace commands
