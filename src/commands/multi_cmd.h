#pragma once
// The plugin object: dispatches a command word to its handler, runs the
// handler as the command task under the command's time limit, and turns
// the outcome into the process's ending, which Run returns.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/flag.h"
#include "base/padded_text.h"
#include "commands/outcome.h"
#include "commands/session.h"
#include "plugin/plugin.h"
#include "terminal/ui.h"

namespace model {
struct Deployment;
struct DeploySummary;
}  // namespace model

namespace service {
class BodyReader;  // service/http.h
}  // namespace service

namespace commands {

struct FlagSetDescriptor;  // commands/options.h
struct RequestResult;      // commands/rest.h
class SummarySink;         // commands/list_reading.h

// Decodes an answer's body into the caller's record (see commands/rest.h).
using ResponseDecoder = std::function<base::Status(const base::PaddedText& body)>;

class MultiCmd : public plugin::Plugin {
 public:
  using Handler = std::function<Outcome()>;

  MultiCmd() = default;
  // A UI set before Run is kept (tests hand in a double); otherwise Run
  // uses the standard UI.
  explicit MultiCmd(terminal::UI* testUI) : ui(testUI) {}

  plugin::PluginMetadata GetMetadata() override;
  base::Ending Run(plugin::PluginContext& context, std::vector<std::string> args) override;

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

  std::string HeaderColor(std::string_view text) const;
  std::string SuccessColor(std::string_view text) const;
  std::string FailureColor(std::string_view text) const;
  std::string EntityNameColor(std::string_view text) const;

  // Session, filled by Run before the command task starts.
  plugin::PluginContext* context = nullptr;
  terminal::UI* ui = nullptr;
  std::vector<std::string> args;
  std::string accessToken;
  std::string apiEndpoint;
  std::string orgName;
  std::string userName;

  // The command task sends its time limit once (sendTimeLimit), then how
  // it ended.
  base::Chan<base::Ending> completionChannel;
  base::Chan<base::Duration> timeoutChannel;

  // The first limit sent wins; later ones are dropped, so the dispatcher,
  // which waits for exactly one, is never sent a second.
  void sendTimeLimit(base::Duration limit);

  // The time between two reads of a watched deployment (check-phase,
  // check-status). Tests shorten it.
  std::chrono::nanoseconds pollInterval = std::chrono::seconds(10);

 protected:
  // The handlers by command word. Tests of the dispatcher replace it.
  virtual std::map<std::string, Handler, std::less<>> commandTable();

  Outcome info();
  Outcome begin();
  Outcome step();
  Outcome rollback();
  Outcome list();
  Outcome show();
  Outcome pause();
  Outcome resume();
  Outcome check_phase();
  Outcome check_status();
  Outcome delete_();

 private:
  void runCommandTask(Handler handler, std::string command);
  base::Ending awaitOutcome(const std::string& command);
  base::Ending endingOf(const Outcome& outcome, const std::string& command);
  // True when the UI is a test double, which keeps the process alive.
  bool assumeTestMode();

  std::atomic<bool> timeLimitSent_{false};
};

// Reads the variable as a boolean; unset, empty or not a boolean is false.
bool GetDefaultDebugValue(std::string_view variable);

// Computed once at start-up from CORVALA_TRACE.
void initDebugFlagDefault();

}  // namespace commands
