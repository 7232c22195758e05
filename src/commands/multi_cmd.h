#pragma once
// The plugin object: dispatches a command word to its handler, runs the
// handler as the command task under the command's time limit, and turns
// the outcome into output and an exit status.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/duration.h"
#include "base/error.h"
#include "commands/watch.h"
#include "plugin/plugin.h"
#include "terminal/ui.h"

namespace model {
struct Deployment;
struct DeploySummary;
}  // namespace model

namespace commands {

struct FlagSetDescriptor;  // commands/options.h
struct RequestResult;      // commands/rest.h

// Decodes an answer's body into the caller's record (see commands/rest.h).
using ResponseDecoder = std::function<base::Status(std::string_view body)>;

class MultiCmd : public plugin::Plugin {
 public:
  using Handler = std::function<base::Status()>;

  MultiCmd() = default;
  // A UI set before Run is kept (tests hand in a double); otherwise Run
  // uses the standard UI.
  explicit MultiCmd(terminal::UI* testUI) : ui(testUI) {}

  plugin::PluginMetadata GetMetadata() override;
  void Run(plugin::PluginContext& context, std::vector<std::string> args) override;

  // Options and arguments: the first step of every handler.
  base::Result<std::vector<std::string>> parseFlagset(FlagSetDescriptor& descriptor, bool tokenNeeded);
  base::Result<std::string> getUsageForTrimmedCommand(std::string_view command);
  base::Result<std::string> getCalculatedServiceEndpoint(std::string_view endpointEnvVarName,
                                                         std::string_view apiEndpoint);

  // The line that opens a command, and the time-stamped trace marker.
  base::Status RenderCommandIndicator(std::string_view commandMsg);
  base::Status RenderMessageWithTime(std::string_view commandMsg);

  // One exchange with the service. `response` is empty when the answer's
  // body is not wanted; `data` is the JSON body, if any.
  RequestResult doRequest(std::string_view action, std::string_view path, const ResponseDecoder& response,
                          const std::optional<std::string>& data);
  base::Result<std::vector<model::DeploySummary>> getDeploySummaries();
  // The record, and the error of the exchange if there was one.
  std::pair<model::Deployment, std::optional<base::Error>> getDeploymentByLabelOrId(std::string_view labelOrId);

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

  // Filled by option parsing on the command task.
  const std::string* serviceEndpoint = nullptr;
  const std::string* spaceGuid = nullptr;
  const std::string* spaceName = nullptr;
  std::string locale;
  base::Duration timeout;
  std::shared_ptr<struct OptionValues> optionValues;  // what the pointers above refer to

  base::Chan<std::string> completionChannel;
  base::Chan<base::Duration> timeoutChannel;

  // How long check-phase and check-status wait between two reads of the
  // deployment; in-process tests shorten it.
  std::chrono::milliseconds pollInterval = kPollInterval;

 protected:
  // The handlers by command word. Tests of the dispatcher replace it.
  virtual std::map<std::string, Handler, std::less<>> commandTable();

  base::Status info();
  base::Status begin();
  base::Status step();
  base::Status rollback();
  base::Status list();
  base::Status show();
  base::Status pause();
  base::Status resume();
  base::Status check_phase();
  base::Status check_status();
  base::Status delete_();

 private:
  void runCommandTask(Handler handler, std::string command);
  void awaitOutcome(const std::string& command);
  // True when the UI is a test double, which keeps the process alive.
  bool assumeTestMode();
  [[noreturn]] void exitWithStatus(int status);
};

// Reads the variable as a boolean; unset, empty or not a boolean is false.
bool GetDefaultDebugValue(std::string_view variable);

// Computed once at start-up from CORVALA_TRACE.
void initDebugFlagDefault();

}  // namespace commands
