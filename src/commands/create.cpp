/*
 * Creates a deployment from two positional arguments and the create options. MultiCmd::begin
 * defines the options, starts a session, turns options and arguments into a request, posts it to
 * /update/ and prints the result. Every option is checked before anything is announced or sent, so
 * a bad value ends the command without a request for the deployment. StringToSeconds does the
 * reading of the three phase lengths and is usable on its own.
 */
#include "commands/create.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/duration.h"
#include "base/format.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/rest.h"
#include "commands/straight_output.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/phases.h"

namespace commands {
namespace {

// A decimal whole number with an optional sign; nothing when the text is
// anything else or beyond 64 bits.
std::optional<int64_t> parseWholeNumber(std::string_view text) {
  // The sign is remembered and removed first, as the digits are then read into an unsigned number.
  // A second sign, as in "+-1", is refused because from_chars takes no minus for unsigned types.
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Stopping early counts as failure too: for "5x" or "0x10" a number is read, but the end is not
  // reached.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // A negative number may be one larger in magnitude, since the 64-bit range runs from
  // -9223372036854775808 to 9223372036854775807.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The smallest value is returned directly because its magnitude has no positive 64-bit
  // counterpart that could be negated.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Compares while the value is still 64 bits wide, so it has to run before the narrowing cast.
bool fitsPhaseDuration(int64_t seconds) {
  return seconds >= std::numeric_limits<model::PhaseDuration>::min() &&
         seconds <= std::numeric_limits<model::PhaseDuration>::max();
}

struct PhaseLengths {
  model::PhaseDuration rampup = 0;
  model::PhaseDuration test = 0;
  model::PhaseDuration rampdown = 0;
};

// Adds the option's name to the message: abc for rampup gives "Flag --rampup: Invalid duration
// abc" and a line end.
base::Result<model::PhaseDuration> optionSeconds(std::string_view optionName, std::string_view value) {
  auto seconds = StringToSeconds(value);
  if (!seconds) return base::fail(base::Sprintf("Flag --%s: %s\n", {optionName, seconds.error().text()}));
  return seconds;
}

// Stops at the first bad length, so when several are wrong only the earliest of rampup, test and
// rampdown is reported.
base::Result<PhaseLengths> phaseLengths(const CreateOptions& options) {
  auto rampup = optionSeconds("rampup", options.rampup);
  if (!rampup) return std::unexpected(rampup.error());
  auto test = optionSeconds("test", options.test);
  if (!test) return std::unexpected(test.error());
  auto rampdown = optionSeconds("rampdown", options.rampdown);
  if (!rampdown) return std::unexpected(rampdown.error());
  return PhaseLengths{*rampup, *test, *rampdown};
}

// The request, once every option has passed its check.
base::Result<model::CmdBegin> beginRequest(const CreateOptions& options, const std::vector<std::string>& groups) {
  auto lengths = phaseLengths(options);
  if (!lengths) return std::unexpected(lengths.error());
  if (!model::ParseAlgorithm(options.algorithm)) {
    return base::fail(i18n::T("Error checking algorithm value: algorithm must be one of ({{.AllowedValues}})\n",
                              {{"AllowedValues", base::join(model::Algorithms(), ", ")}}));
  }
  model::CmdBegin request;
  // Phase order is rampup, test, rampdown, each length paired with its own phase.
  request.Phases = {model::PhaseSpec{lengths->rampup, model::Phase::Rampup},
                    model::PhaseSpec{lengths->test, model::Phase::Test},
                    model::PhaseSpec{lengths->rampdown, model::Phase::Rampdown}};
  request.Description = options.description;
  request.Label = options.label;
  // Reads two elements unchecked, so the caller must pass at least two. The first is the group
  // being replaced, the second its successor.
  request.GroupA = groups[0];
  request.GroupB = groups[1];
  request.Algorithm = options.algorithm;
  request.AutoTransition = !options.manual;
  return request;
}

}  // namespace

base::Result<model::PhaseDuration> StringToSeconds(std::string_view durString) {
  std::optional<int64_t> seconds;
  if (auto duration = base::ParseDuration(durString)) {
    // Integer division drops the fraction toward zero, so 2.5s gives 2 and -1.9s gives -1.
    seconds = duration->nanoseconds() / base::Duration::Second;
  } else {
    // Reached only when the text is no duration; a duration that is too long is not tried again as
    // a plain number.
    seconds = parseWholeNumber(durString);
  }
  // The service keeps phase lengths in 32 bits: a larger value would be
  // sent wrapped around, so it is refused like any unreadable one.
  if (!seconds || !fitsPhaseDuration(*seconds)) return base::fail(base::Sprintf("Invalid duration %s", {durString}));
  return static_cast<model::PhaseDuration>(*seconds);
}

Outcome MultiCmd::begin() {
  base::FlagSet flags("create");
  auto options = defineCreateOptions(flags);
  // The options record is read only after this call, once the session holds the two positional
  // arguments.
  auto session = beginCommand("create", 2, flags, true);
  if (!session) return std::unexpected(session.error());

  auto request = beginRequest(*options, session->positional);
  if (!request) return std::unexpected(request.error());
  if (!options->quiet) {
    ui->Say("%s", {i18n::T("Creating deployment from {{.GroupA}} to {{.GroupB}} in space {{.SpaceName}}, algorithm "
                           "is '{{.Algorithm}}'...",
                           {{"GroupA", EntityNameColor(request->GroupA)},
                            {"GroupB", EntityNameColor(request->GroupB)},
                            {"SpaceName", EntityNameColor(session->spaceGuid)},
                            {"Algorithm", EntityNameColor(request->Algorithm)}})});
  }

  model::Deployment created;
  auto body = requestBody(*request);
  if (!body) return std::unexpected(body.error());
  // The reply is decoded into created, which is meaningful only after the error and status checks
  // below have passed.
  auto result = doRequest(*session, "POST", "/update/", decodeInto(created), *body);
  if (!result) return std::unexpected(result.error());
  // Two kinds of failure are kept apart: a failed result returns its error without further output,
  // while an error inside the result prints FAILED first, even with quiet. It also has to be ruled
  // out before the response is used.
  if (result->error) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  // Only 201 counts as success; another status, 200 included, is reported as an error.
  if (result->response->statusCode != 201) {
    ui->Say("%s", {FailureColor("FAILED")});
    return base::fail(
        i18n::T("Error creating deployment deployment: {{.Status}}\n", {{"Status", result->response->statusCode}}));
  }
  if (options->quiet) {
    // Only the identifier, for scripts.
    writeStraightToStdout(base::lineSafe(created.Id) + "\n");
    return base::ok();
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("%s", {""});
  DumpDeployment2(*this, created);
  ui->Say("%s", {""});
  ui->Say("%s", {"Created deployment"});
  return base::ok();
}

}  // namespace commands
