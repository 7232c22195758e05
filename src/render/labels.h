#pragma once
// Short texts for deployments as the list and detail views show them:
// coloured statuses, phase names, group labels and sizes.

#include <string>

#include "model/deployment.h"

namespace render {

// The display status, in the crashed colour when failed or rolling back and
// in the warning colour when paused or rolled back.
std::string ColoredDeploymentStatus(const model::Deployment& deployment);
std::string ColoredDeploySummaryStatus(const model::DeploySummary& deployment);

// The back end's type in lower case.
std::string BackendTypeLabel(const model::Backend& backend);

// The lower-case phase name; "unknown" for a number without a name.
std::string PhaseTypeLabel(model::Phase phase);

// The lower-case name of the current phase while the deployment is in
// progress, paused or rolling back; empty otherwise.
std::string PhaseLabel(const model::DeploySummary& ds);

// The group's label (entity-name colour) and the back-end type: "app-green cf".
std::string DeploymentGroupLabel(const model::Group& group, const model::Deployment& deployment);
std::string DeploySummaryGroupLabel(const model::GroupSummary& group,
                                    const model::DeploySummary& deployment);
// The same, appended to `out`.
void AppendDeploySummaryGroupLabel(std::string& out, const model::GroupSummary& group,
                                   const model::DeploySummary& deployment);

// The current number of instances: "(3)".
std::string SizeIndicator(const model::Group& group);
std::string SummarySizeIndicator(const model::GroupSummary& group);

}  // namespace render
