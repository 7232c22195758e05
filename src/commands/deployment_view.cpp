// The detail view of one deployment, shared by show, create and rollback.
// Labels stay in English whatever the locale.

#include <string>
#include <string_view>

#include "base/format.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/views.h"
#include "render/labels.h"
#include "render/time_text.h"
#include "terminal/color.h"

namespace commands {
namespace {

// `value` comes from the service. A long one that needs no escape is not
// copied.
void sayLabelled(CommandTask& c, std::string_view label, std::string_view value) {
  if (base::isLineSafe(value)) return c.ui().Say("%s %s", {terminal::HeaderColor(label), value});
  c.ui().Say("%s %s", {terminal::HeaderColor(label), base::lineSafe(value)});
}

void sayGroup(CommandTask& c, std::string_view label, const model::Group& group,
              const model::Deployment& deployment) {
  c.ui().Say("%s %s %s",
            {terminal::HeaderColor(label), render::DeploymentGroupLabel(group, deployment), render::SizeIndicator(group)});
}

void sayPhaseDurations(CommandTask& c, const model::Deployment& deployment) {
  for (const model::Phase phase : {model::Phase::Rampup, model::Phase::Test, model::Phase::Rampdown}) {
    const std::string label = base::Sprintf("%s duration:", {render::PhaseTypeLabel(phase)});
    c.ui().Say("%s %s", {terminal::HeaderColor(label), render::PhaseStatusIndicator(phase, deployment)});
  }
}

void sayStatusMessages(CommandTask& c, const model::Deployment& deployment) {
  if (deployment.StatusMessages.empty()) {
    sayLabelled(c, "status messages:", "<none>");
    return;
  }
  c.ui().Say("%s", {terminal::HeaderColor("status messages:")});
  // One line each: a line feed in a message would pass for a line of the view.
  for (const auto& message : deployment.StatusMessages) c.ui().Say("%s", {base::lineSafe(message)});
}

}  // namespace

void DumpDeployment2(CommandTask& c, const model::Deployment& deployment) {
  sayLabelled(c, "label:", deployment.Label);
  if (!deployment.Description.empty()) sayLabelled(c, "description:", deployment.Description);
  sayLabelled(c, "space:", deployment.Space);
  sayLabelled(c, "routes:", base::join(deployment.Routes, ","));
  c.ui().Say("%s %s", {terminal::HeaderColor("phase:"), render::PhaseTypeLabel(deployment.CurrentPhase)});
  sayGroup(c, "start group:", deployment.GroupA, deployment);
  sayGroup(c, "successor group:", deployment.GroupB, deployment);
  sayLabelled(c, "algorithm:", deployment.Algorithm.empty() ? "rb" : deployment.Algorithm);
  sayLabelled(c, "deployment id:", deployment.Id);
  if (!deployment.AutoTransition) sayLabelled(c, "transition type:", "manual");
  sayPhaseDurations(c, deployment);
  c.ui().Say("%s %s", {terminal::HeaderColor("status:"), render::ColoredDeploymentStatus(deployment)});
  sayStatusMessages(c, deployment);
}

}  // namespace commands
