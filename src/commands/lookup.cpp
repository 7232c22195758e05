// The two reads of deployments that the commands share.

#include <cmath>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "commands/rest.h"
#include "model/deployment.h"

namespace commands {
namespace {

// Numbers of a generic JSON value are held as doubles; whole ones are
// turned back into integers so that a large count such as 1000000 is
// written "1000000", not "1e+06", and still reads into an integer field.
void keepIntegers(base::json::Value& root) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  std::vector<base::json::Value*> pending{&root};
  while (!pending.empty()) {
    base::json::Value* value = pending.back();
    pending.pop_back();
    if (value->is_structured()) {
      for (auto& child : *value) pending.push_back(&child);
    } else if (value->is_number_float()) {
      const double number = value->get<double>();
      if (std::trunc(number) == number && std::fabs(number) <= kExactLimit) {
        *value = static_cast<int64_t>(number);
      }
    }
  }
}

// A member of the list answer read as a summary. What does not fit is left
// empty: one odd entry does not spoil the list.
model::DeploySummary summaryFrom(base::json::Value member) {
  keepIntegers(member);
  model::DeploySummary summary;
  (void)base::json::Decode(std::string_view(base::json::Encode(member)), summary);
  return summary;
}

}  // namespace

base::Result<std::vector<model::DeploySummary>> MultiCmd::getDeploySummaries() {
  base::json::Object members;
  RequestResult result = doRequest("GET", "/update/", decodeInto(members), std::nullopt);
  if (result.error) return std::unexpected(*result.error);
  std::vector<model::DeploySummary> summaries;
  summaries.reserve(members.size());
  for (const auto& member : members) summaries.push_back(summaryFrom(member.second));
  return summaries;
}

std::pair<model::Deployment, std::optional<base::Error>> MultiCmd::getDeploymentByLabelOrId(
    std::string_view labelOrId) {
  model::Deployment deployment;
  RequestResult result =
      doRequest("GET", "/update/" + base::PathEscape(labelOrId) + "/", decodeInto(deployment), std::nullopt);
  return {std::move(deployment), std::move(result.error)};
}

}  // namespace commands
