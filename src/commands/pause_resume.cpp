#include <string_view>

#include "base/url.h"
#include "commands/command_catalog.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "i18n/i18n.h"
#include "terminal/color.h"

namespace commands {
namespace {

// What tells pause and resume apart.
struct Toggle {
  std::string_view action;  // the action's path segment
  std::string (*progressLine)(const i18n::Values& values);
};

// A lambda without captures converts to a plain function pointer, which lets the record be
// constexpr.
constexpr Toggle kPause{"pause", [](const i18n::Values& values) {
                          return i18n::T("Pausing deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...", values);
                        }};
constexpr Toggle kResume{"resume", [](const i18n::Values& values) {
                           return i18n::T("Resuming deployment {{.DepIdOrLabel}} / space {{.SpaceName}}...", values);
                         }};

// The service resolves the label itself, so the deployment is not read first.
Outcome toggle(CommandTask& cmd, const Session& session, const Toggle& what) {
  const std::string& labelOrId = session.positional.front();
  cmd.ui().Say("%s", {what.progressLine({{"DepIdOrLabel", terminal::EntityNameColor(labelOrId)},
                                         {"SpaceName", terminal::EntityNameColor(session.spaceGuid)}})});
  const std::string path = "/update/" + base::PathEscape(labelOrId) + "/action/" + std::string(what.action) + "/";
  auto result = cmd.doRequest(session, "PUT", path, nullptr, std::nullopt);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  return base::ok();
}

Outcome pause(CommandTask& cmd, const Session& session) { return toggle(cmd, session, kPause); }

Outcome resume(CommandTask& cmd, const Session& session) { return toggle(cmd, session, kResume); }

}  // namespace

CommandEntry pauseCommand() {
  return makeCommand({"", "pause", "", "Immediately stops scaling and mapping.", "  corvala sorvane pause [<label|id>]",
                      sharedHelpFlags()},
                     {.positionalArgs = 1}, pause);
}

// The usage line names pause: the host has always shown it so.
CommandEntry resumeCommand() {
  return makeCommand({"", "resume", "", "Resumes a paused deployment.", "  corvala sorvane pause [<label|id>]",
                      sharedHelpFlags()},
                     {.positionalArgs = 1}, resume);
}

}  // namespace commands
