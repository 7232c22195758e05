#include "commands/views.h"

namespace commands {

void RenderServiceInfo(MultiCmd&, const model::UpdateServerInfo&) {}

}  // namespace commands
