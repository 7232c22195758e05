#include "commands/multi_cmd.h"

#include <chrono>
#include <memory>
#include <thread>

#include "base/secrets.h"
#include "commands/command_catalog.h"
#include "commands/session_guards.h"
#include "i18n/i18n.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

// The default limit, for a command task that ends before it sent its own.
constexpr base::Duration kDefaultTimeLimit = base::Duration::seconds(55);

base::Ending failure() { return base::Ending(1); }

}  // namespace

plugin::PluginMetadata MultiCmd::GetMetadata() { return catalogMetadata(); }

std::map<std::string, MultiCmd::Handler, std::less<>> MultiCmd::commandTable() {
  return {
      {"service-info", [this] { return info(); }},
      {"create", [this] { return begin(); }},
      {"advance", [this] { return step(); }},
      {"rollback", [this] { return rollback(); }},
      {"list", [this] { return list(); }},
      {"show", [this] { return show(); }},
      {"pause", [this] { return pause(); }},
      {"resume", [this] { return resume(); }},
      {"check-phase", [this] { return check_phase(); }},
      {"check-status", [this] { return check_status(); }},
      {"delete", [this] { return delete_(); }},
  };
}

base::Ending MultiCmd::Run(plugin::PluginContext& ctx, std::vector<std::string> arguments) {
  if (!config::PanicOnNoEndpoint(ctx, terminal::StdUI())) return base::Ending(2);
  if (!config::PanicOnNotLoggedIn(ctx, terminal::StdUI())) return base::Ending(2);

  context = &ctx;
  accessToken = ctx.AccessToken();
  base::hideAccessToken(accessToken);
  apiEndpoint = ctx.ApiEndpoint();
  userName = ctx.Username();
  orgName = ctx.CurrentOrg().Name;
  if (ui == nullptr) ui = &terminal::StdUI();
  args = std::move(arguments);

  auto table = commandTable();
  if (args.empty()) return base::Ending(1, "No command given, try --help to see subcommands\n");
  const std::string command = args[0];
  if (command == "CLI-MESSAGE-UNINSTALL") return base::Ending(0);

  auto handler = table.find(command);
  if (handler == table.end()) {
    return base::Ending(1, i18n::T("Unexpected subcommand {{.Command}}, try --help to see subcommands",
                                   {{"Command", command}}) +
                               "\n");
  }
  // The command task is never joined: once the dispatcher has the ending,
  // the process ends wherever the task is.
  std::thread(&MultiCmd::runCommandTask, this, handler->second, command).detach();
  return awaitOutcome(command);
}

void MultiCmd::sendTimeLimit(base::Duration limit) {
  if (timeLimitSent_.exchange(true)) return;
  timeoutChannel.send(limit);
}

base::Ending MultiCmd::awaitOutcome(const std::string& command) {
  const base::Duration limit = timeoutChannel.receive();
  if (auto ending = completionChannel.receiveFor(std::chrono::nanoseconds(limit.nanoseconds()))) return *ending;
  ui->Say("%s", {i18n::T("Error issuing {{.Command}} command, timeout of {{.Time}} reached\n",
                         {{"Command", command}, {"Time", limit}})});
  if (assumeTestMode()) return base::Ending(0);
  return failure();
}

void MultiCmd::runCommandTask(Handler handler, std::string command) {
  base::Ending ending;
  try {
    const Outcome outcome = handler();
    sendTimeLimit(kDefaultTimeLimit);
    ending = endingOf(outcome, command);
  } catch (...) {
    ending = endingOfEscapedException();
  }
  sendTimeLimit(kDefaultTimeLimit);
  completionChannel.send(std::move(ending));
}

base::Ending MultiCmd::endingOf(const Outcome& outcome, const std::string& command) {
  if (!outcome) {
    const Stop& stop = outcome.error();
    if (const base::Ending* ending = stop.ending()) return *ending;
    if (const base::Error* error = stop.error()) ui->Say("%s", {error->text()});
    if (!assumeTestMode()) return failure();
  }
  debug(i18n::T("\nCompleted command {{.Command}}", {{"Command", buildFullCommand(command)}}));
  return base::Ending(0);
}

bool MultiCmd::assumeTestMode() {
  const std::string name = ui->testDoubleName();
  if (name.empty()) return false;
  trace::Logger.Printf("uiType = %s, assuming in test mode\n", {name});
  return true;
}

void MultiCmd::debug(std::string_view text, const base::Error* error) {
  const std::string record = error ? error->text() : std::string(text);
  trace::Logger.Printf("%s\n\n", {record});
}

void MultiCmd::debugBytes(std::string_view bytes, const base::Error* error) { debug(bytes, error); }

void MultiCmd::traceLoggerPrintf(std::string_view message) { trace::Logger.Printf("%s", {std::string(message)}); }

}  // namespace commands
