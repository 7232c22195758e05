// The two reads of deployments that the commands share.

#include <string>

#include "base/json.h"
#include "base/padded_text.h"
#include "base/url.h"
#include "commands/list_reading.h"
#include "commands/rest.h"
#include "model/deployment.h"

#if SORVANE_FAST_JSON
#include "base/json_fast.h"
#endif

namespace commands {

// The same ListReading serves twice: doRequest feeds it the body as it arrives, then the decoder
// calls finish on it. An outer error ends the command, while an inner one is the exchange's own
// error.
OrEnding<base::Status> CommandTask::getDeploySummaries(const Session& session, SummarySink& sink) {
  ListReading reading(sink);
  auto decode = [&](const base::PaddedText& body) { return reading.finish(body); };
  auto result = doRequest(session, "GET", "/update/", decode, std::nullopt, &reading);
  if (!result) return std::unexpected(result.error());
  if (result->error) return base::Status(std::unexpected(*result->error));
  return base::ok();
}

// The label is escaped so that a slash in it stays within one path segment.
OrEnding<CommandTask::Lookup> CommandTask::getDeploymentByLabelOrId(const Session& session, std::string_view labelOrId) {
  model::Deployment deployment;
  auto decode = [&deployment](const base::PaddedText& body) {
#if SORVANE_FAST_JSON
    // A body the fast reading declines goes to the general decoder, whose verdict is then the one
    // returned.
    if (base::json::fast::readDocument(body, deployment)) return base::ok();
#endif
    return base::json::Decode(body, deployment);
  };
  auto result = doRequest(session, "GET", "/update/" + base::PathEscape(labelOrId) + "/", decode, std::nullopt);
  if (!result) return std::unexpected(result.error());
  // The record comes back even beside an error, so check the error first.
  return Lookup{std::move(deployment), std::move(result->error)};
}

}  // namespace commands
