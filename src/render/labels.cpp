/*
 * Builds the short texts for deployments, groups and phases. The public functions take either
 * detailed or summary records, pick out the needed fields and pass them to shared helpers, so both
 * views use the same wording. Labels and statuses go through lineSafe before colour is added,
 * which keeps the colour sequences themselves out of that step.
 */
#include "render/labels.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "base/strings.h"
#include "model/lifecycle.h"
#include "render/cf_colors.h"

namespace render {
namespace {

std::string coloredStatus(std::string_view rawStatus) {
  // The comparisons below use the display wording, not the raw status. If DeploymentStatus changes
  // a word, the text still appears but loses its colour.
  const std::string shown = base::lineSafe(model::DeploymentStatus(rawStatus));
  if (shown == "failed" || shown == "rolling back") return cf::BoldRed(shown);
  if (shown == "paused" || shown == "rolled back") return cf::BoldMagenta(shown);
  return shown;
}

bool isActive(std::string_view rawStatus) {
  // These are raw service names and must match exactly. ABORTING is active here, although
  // deploymentHasEnded in time_text.cpp counts it as ended: a deployment being aborted shows its
  // phase but no time remaining.
  constexpr std::array<std::string_view, 3> active{"IN_PROGRESS", "PAUSED", "ABORTING"};
  for (const auto status : active) {
    if (rawStatus == status) return true;
  }
  return false;
}

// Only the label is coloured; the space and the type stay plain. Appending lets a caller build a
// longer line in a single string.
void appendGroupLabel(std::string& out, std::string_view label, const model::Backend& backend) {
  out += cf::BoldCyan(base::lineSafe(label));
  out += ' ';
  out += BackendTypeLabel(backend);
}

std::string groupLabel(std::string_view label, const model::Backend& backend) {
  std::string text;
  appendGroupLabel(text, label, backend);
  return text;
}

std::string sizeIndicator(int32_t currentSize) { return "(" + std::to_string(currentSize) + ")"; }

}  // namespace

std::string ColoredDeploymentStatus(const model::Deployment& deployment) {
  return coloredStatus(deployment.Status);
}

std::string ColoredDeploySummaryStatus(const model::DeploySummary& deployment) {
  return coloredStatus(deployment.Status);
}

std::string BackendTypeLabel(const model::Backend& backend) {
  return base::lineSafe(base::toLower(backend.Type));
}

std::string PhaseTypeLabel(model::Phase phase) {
  // The service may send a phase number that has no name.
  return phase.IsNamed() ? base::toLower(phase.String()) : "unknown";
}

std::string PhaseLabel(const model::DeploySummary& ds) {
  // An active deployment whose phase number has no name gives "unknown", not an empty text.
  return isActive(ds.Status) ? PhaseTypeLabel(ds.CurrentPhase) : "";
}

std::string DeploymentGroupLabel(const model::Group& group, const model::Deployment& deployment) {
  return groupLabel(group.Label, deployment.Backends);
}

std::string DeploySummaryGroupLabel(const model::GroupSummary& group,
                                    const model::DeploySummary& deployment) {
  return groupLabel(group.Label, deployment.Backends);
}

void AppendDeploySummaryGroupLabel(std::string& out, const model::GroupSummary& group,
                                   const model::DeploySummary& deployment) {
  appendGroupLabel(out, group.Label, deployment.Backends);
}

std::string SizeIndicator(const model::Group& group) { return sizeIndicator(group.CurrentSize); }

std::string SummarySizeIndicator(const model::GroupSummary& group) { return sizeIndicator(group.CurrentSize); }

}  // namespace render
