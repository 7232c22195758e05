#pragma once
// One command as it runs: its environment, the helpers every handler uses
// (option parsing, the service client, the renderers of the session, the
// trace) and the two messages to the dispatcher, the time limit and then
// the ending.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/channel.h"
#include "base/duration.h"
#include "base/ending.h"
#include "base/error.h"
#include "base/flag.h"
#include "base/padded_text.h"
#include "commands/environment.h"
#include "commands/outcome.h"
#include "commands/session.h"
#include "terminal/ui.h"

namespace model {
struct Deployment;
}  // namespace model

namespace service {
class BodyReader;  // service/http.h
}  // namespace service

namespace commands {

struct FlagSetDescriptor;  // commands/parse_flagset.h
struct RequestResult;      // commands/rest.h
class SummarySink;         // commands/list_reading.h

// Decodes an answer's body into the caller's record (see commands/rest.h).
using ResponseDecoder = std::function<base::Status(const base::PaddedText& body)>;

class CommandTask {
 public:
  explicit CommandTask(CommandEnv env) : env_(std::move(env)) {}
  CommandTask(const CommandTask&) = delete;
  CommandTask& operator=(const CommandTask&) = delete;

  const CommandEnv& env() const { return env_; }
  terminal::UI& ui() const { return *env_.ui; }

  // Options and arguments: the first step of every handler. Sends the
  // command's time limit to the dispatcher.
  std::expected<Session, Stop> parseFlagset(FlagSetDescriptor& descriptor, bool tokenNeeded);
  // parseFlagset for a handler: a parsing error becomes the command's
  // error, its text followed by `errorEnd`.
  std::expected<Session, Stop> beginCommand(std::string_view name, int positionalArgs, base::FlagSet& flags,
                                            bool tokenNeeded, std::string_view errorEnd = "\n");
  base::Result<std::string> getUsageForTrimmedCommand(std::string_view command);
  base::Result<std::string> getCalculatedServiceEndpoint(std::string_view endpointEnvVarName,
                                                         std::string_view apiEndpoint);

  // The line that opens a command, and the time-stamped trace marker.
  base::Status RenderCommandIndicator(const Session& session, std::string_view commandMsg);
  base::Status RenderMessageWithTime(std::string_view commandMsg);

  // One exchange with the service. `response` is empty when the answer's
  // body is not wanted; `data` is the JSON body, if any; a `reader` reads
  // the body while it arrives. A request that cannot be made or an answer
  // that cannot be decoded ends the command.
  OrEnding<RequestResult> doRequest(const Session& session, std::string_view action, std::string_view path,
                                    const ResponseDecoder& response, const std::optional<std::string>& data,
                                    service::BodyReader* reader = nullptr);
  // The list's summaries into the sink, which keeps what it needs of each.
  OrEnding<base::Status> getDeploySummaries(const Session& session, SummarySink& sink);
  // The record, and the error of the exchange if there was one.
  using Lookup = std::pair<model::Deployment, std::optional<base::Error>>;
  OrEnding<Lookup> getDeploymentByLabelOrId(const Session& session, std::string_view labelOrId);

  // Trace switch and trace writers.
  bool getDebugFlagDefault() const;
  void handleDebugTrace(bool verbose);
  void debug(std::string_view text, const base::Error* error = nullptr);
  void debugBytes(std::string_view bytes, const base::Error* error = nullptr);
  void traceLoggerPrintf(std::string_view message);

  // The first limit sent wins; later ones are dropped, so the dispatcher,
  // which waits for exactly one, is never sent a second.
  void sendTimeLimit(base::Duration limit);

  // The dispatcher's side: the time limit, then the ending within it.
  base::Duration receiveTimeLimit() { return timeoutChannel.receive(); }
  std::optional<base::Ending> receiveEndingWithin(base::Duration limit);
  void sendEnding(base::Ending ending) { completionChannel.send(std::move(ending)); }

 private:
  const CommandEnv env_;
  base::Chan<base::Ending> completionChannel;
  base::Chan<base::Duration> timeoutChannel;
  std::atomic<bool> timeLimitSent_{false};
};

}  // namespace commands
