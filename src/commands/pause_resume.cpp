/*
 * Carries out the pause and resume commands with one shared function, fed by a small constant
 * record for each. The function opens the session, says which deployment is concerned, sends a PUT
 * without a body and prints OK or FAILED. An ending from beginCommand or doRequest leaves at once,
 * without either word.
 */
#include <string_view>

#include "base/url.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "i18n/i18n.h"

namespace commands {
namespace {

// What tells pause and resume apart.
struct Toggle {
  std::string_view word;  // command word and action path segment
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
Outcome toggle(MultiCmd& cmd, const Toggle& what) {
  base::FlagSet flags{std::string(what.word)};
  auto session = cmd.beginCommand(what.word, 1, flags, true);
  if (!session) return std::unexpected(session.error());
  const std::string& labelOrId = session->positional.front();

  cmd.ui->Say("%s", {what.progressLine({{"DepIdOrLabel", cmd.EntityNameColor(labelOrId)},
                                                    {"SpaceName", cmd.EntityNameColor(session->spaceGuid)}})});
  const std::string path = "/update/" + base::PathEscape(labelOrId) + "/action/" + std::string(what.word) + "/";
  auto result = cmd.doRequest(*session, "PUT", path, nullptr, std::nullopt);
  if (!result) return std::unexpected(result.error());
  // The exchange itself can still carry an error, from the service or the transport; FAILED is
  // said before it goes back as a Stop.
  if (result->error) {
    cmd.ui->Say("%s", {cmd.FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  cmd.ui->Say("%s", {cmd.SuccessColor("OK")});
  return base::ok();
}

}  // namespace

Outcome MultiCmd::pause() { return toggle(*this, kPause); }

Outcome MultiCmd::resume() { return toggle(*this, kResume); }

}  // namespace commands
