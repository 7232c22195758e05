#include "commands/multi_cmd.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <typeinfo>

#include "base/secrets.h"
#include "commands/catalog.h"
#include "config/guards.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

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

void MultiCmd::Run(plugin::PluginContext& ctx, std::vector<std::string> arguments) {
  config::PanicOnNoEndpoint(ctx, terminal::StdUI());
  config::PanicOnNotLoggedIn(ctx, terminal::StdUI());

  context = &ctx;
  accessToken = ctx.AccessToken();
  base::hideAccessToken(accessToken);
  apiEndpoint = ctx.ApiEndpoint();
  userName = ctx.Username();
  orgName = ctx.CurrentOrg().Name;
  if (ui == nullptr) ui = &terminal::StdUI();
  args = std::move(arguments);

  auto table = commandTable();
  if (args.empty()) {
    std::cout << "No command given, try --help to see subcommands" << std::endl;
    exitWithStatus(1);
  }
  const std::string command = args[0];
  if (command == "CLI-MESSAGE-UNINSTALL") return;

  auto handler = table.find(command);
  if (handler == table.end()) {
    std::cout << i18n::T("Unexpected subcommand {{.Command}}, try --help to see subcommands",
                         {{"Command", command}})
              << std::endl;
    exitWithStatus(1);
  }
  // The command task is never joined: whichever task ends the process
  // stops the other wherever it is.
  std::thread(&MultiCmd::runCommandTask, this, handler->second, command).detach();
  awaitOutcome(command);
}

void MultiCmd::awaitOutcome(const std::string& command) {
  const base::Duration limit = timeoutChannel.receive();
  if (auto completed = completionChannel.receiveFor(std::chrono::nanoseconds(limit.nanoseconds()))) {
    debug(*completed);
    return;
  }
  ui->Say("%s", {i18n::T("Error issuing {{.Command}} command, timeout of {{.Time}} reached\n",
                         {{"Command", command}, {"Time", limit}})});
  if (assumeTestMode()) return;
  exitWithStatus(1);
}

void MultiCmd::runCommandTask(Handler handler, std::string command) {
  if (auto result = handler(); !result) {
    ui->Say("%s", {result.error().text()});
    if (!assumeTestMode()) exitWithStatus(1);
  }
  completionChannel.send(i18n::T("\nCompleted command {{.Command}}", {{"Command", buildFullCommand(command)}}));
}

bool MultiCmd::assumeTestMode() {
  const std::string type = demangle(typeid(*ui).name());
  if (type.find("FakeUI") == std::string::npos) return false;
  trace::Logger.Printf("uiType = %s, assuming in test mode\n", {type});
  return true;
}

void MultiCmd::exitWithStatus(int status) { platform::exitProcess(status); }

void MultiCmd::debug(std::string_view text, const base::Error* error) {
  const std::string record = error ? error->text() : std::string(text);
  trace::Logger.Printf("%s\n\n", {record});
}

void MultiCmd::debugBytes(std::string_view bytes, const base::Error* error) { debug(bytes, error); }

void MultiCmd::traceLoggerPrintf(std::string_view message) { trace::Logger.Printf("%s", {std::string(message)}); }

}  // namespace commands
