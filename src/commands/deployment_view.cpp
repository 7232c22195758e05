#include "commands/views.h"

namespace commands {

void DumpDeployment2(MultiCmd&, const model::Deployment&) {}

}  // namespace commands
