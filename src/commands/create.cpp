#include "commands/create.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "base/duration.h"
#include "base/format.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_catalog.h"
#include "commands/option_pairs.h"
#include "commands/registry.h"
#include "commands/rest.h"
#include "commands/straight_output.h"
#include "commands/views.h"
#include "i18n/i18n.h"
#include "model/lifecycle.h"
#include "terminal/color.h"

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

namespace {

const std::string kAlgorithmHelp =
    "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n"
    " Possible values are:\n"
    "  rb:   red/black. You need the resources for 2*n instances. Since original version and new version run all "
    "instances at the same time.\n"
    "  rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an instance of the new "
    "version is started, an instance of the original version is removed.\n"
    " (If not specified, rb will be used.)";

std::unique_ptr<CreateOptions> defineCreateOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CreateOptions>();
  both(flags, &o->rampup, "rampup", "u", "300s", "The duration of the rampup phase of SUCCESSOR.");
  both(flags, &o->test, "test", "t", "900s",
       "The duration, in seconds, of the test phase of SUCCESSOR. " + timeFashion());
  both(flags, &o->rampdown, "rampdown", "w", "300s",
       "The duration, in seconds, of the rampdown phase of SUCCESSOR. " + timeFashion());
  both(flags, &o->label, "label", "l", "", "A label to refer to the deployment in subsequent commands.");
  both(flags, &o->description, "description", "d", "", " Freeform text describing the deployment.");
  both(flags, &o->manual, "manual", "m", false,
       "Wait for `cf sorvane-advance` to transition to the next phase.  Turn off auto-transition.");
  both(flags, &o->quiet, "quiet", "q", false, quietHelp());
  both(flags, &o->algorithm, "algorithm", "a", "rb", kAlgorithmHelp);
  return o;
}

Outcome begin(CommandTask& cmd, const Session& session, const CreateOptions& options) {
  auto request = beginRequest(options, session.positional);
  if (!request) return std::unexpected(request.error());
  if (!options.quiet) {
    cmd.ui().Say("%s", {i18n::T("Creating deployment from {{.GroupA}} to {{.GroupB}} in space {{.SpaceName}}, algorithm "
                           "is '{{.Algorithm}}'...",
                           {{"GroupA", terminal::EntityNameColor(request->GroupA)},
                            {"GroupB", terminal::EntityNameColor(request->GroupB)},
                            {"SpaceName", terminal::EntityNameColor(session.spaceGuid)},
                            {"Algorithm", terminal::EntityNameColor(request->Algorithm)}})});
  }

  model::Deployment created;
  auto body = requestBody(*request);
  if (!body) return std::unexpected(body.error());
  auto result = cmd.doRequest(session, "POST", "/update/", decodeInto(created), *body);
  if (!result) return std::unexpected(result.error());
  if (result->error) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(*result->error);
  }
  if (result->response->statusCode != 201) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return base::fail(
        i18n::T("Error creating deployment deployment: {{.Status}}\n", {{"Status", result->response->statusCode}}));
  }
  if (options.quiet) {
    // Only the identifier, for scripts.
    writeStraightToStdout(base::lineSafe(created.Id) + "\n");
    return base::ok();
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  cmd.ui().Say("%s", {""});
  DumpDeployment2(cmd, created);
  cmd.ui().Say("%s", {""});
  cmd.ui().Say("%s", {"Created deployment"});
  return base::ok();
}

std::vector<plugin::Flag> createHelpFlags() {
  const std::string& kIndent = helpIndent();
  const std::string& kValueIndent = helpValueIndent();
  return sharedHelpFlags({
      {"-label, -l", "Specifies a label to refer to the deployment in subsequent commands.", false},
      {"-description, -d DESCRIPTION", "Specifies freeform text that describes the deployment.", false},
      {"-manual, -m",
       "Turns off auto-transition and waits for sorvane advance command to transition to the next phase.", false},
      {"-quiet, -q", "Only displays the newly created deployment's ID.", false},
      {"-rampup, -u TIME",
       "Specifies the duration, in seconds, of the ramp-up phase of SUCCESSOR.\n" + kIndent +
           "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours "
           "and 30 minutes,\n" +
           kIndent + "100s for 100 seconds.\n" + kIndent + "(If not specified, 300s will be used.)",
       false},
      {"-test, -t TIME",
       "Specifies the duration, in seconds, of the test phase of SUCCESSOR.\n" + kIndent + timeFashion() + "\n" +
           kIndent + "(If not specified, 900s will be used.)",
       false},
      {"-rampdown, -w TIME",
       "Specifies the duration, in seconds, of the ramp-down phase of SUCCESSOR.\n" + kIndent + timeFashion() + "\n" +
           kIndent + "(If not specified, 300s will be used.)",
       false},
      {"-algorithm, -a [rb|rorb]",
       "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n" +
           kIndent + "Possible values are:\n" + kValueIndent +
           "rb:   red/black. You need the resources for 2*n instances. Since original version and new version run "
           "all instances at the same time.\n" +
           kValueIndent +
           "rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an instance "
           "of the new version is started, an instance of the original version is removed.\n" +
           kIndent + "(If not specified, rb will be used.)",
       false},
  });
}


}  // namespace

CommandEntry createCommand() {
  return makeCommand({"", "create", "",
                      "Initiates a deployment. The create command is the only command you need to know to get "
                      "started. By default it will map and scale the new group, unmap the old group, and scale down "
                      "the old group without your intervention.",
                      "  corvala sorvane create <original_version> <new_version>", createHelpFlags()},
                     {.positionalArgs = 2}, defineCreateOptions, begin);
}

}  // namespace commands
