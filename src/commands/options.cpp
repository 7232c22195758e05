/*
 * Turns a command's words into option values, a time limit and its positional arguments.
 * parseFlagset drives the steps: it loads the configuration, chooses the locale, defines the
 * common options, parses, checks for missing values, sets the space and sends the limit. The
 * parsed values live in the command's shared OptionValues, into which the command also keeps
 * pointers. Help texts and allowed values come from a startup record that initOptionTexts must
 * fill before they are read. Some outcomes end the process here, while others return an error to
 * the caller.
 */
#include "commands/options.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>

#include "base/format.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/catalog.h"
#include "commands/endpoint.h"
#include "commands/multi_cmd.h"
#include "i18n/i18n.h"
#include "model/phases.h"
#include "platform/platform.h"

namespace commands {
namespace {

constexpr std::string_view kDefaultTimeLimit = "55s";

// Filled once by initOptionTexts, before any other task exists.
struct StartupTexts {
  std::string phaseHelp;
  std::string serviceEndpointHelp;
  std::vector<std::string> phaseValuesAllowed;
  std::vector<std::string> statusValuesAllowed;
};

// The accessors below return references into this one object, and nothing here locks it, so it
// must not change once other tasks read it.
StartupTexts& startupTexts() {
  static StartupTexts texts;
  return texts;
}

// Sends the default time limit unless the real one was sent, so that the
// dispatcher, which waits for a limit, gets one on every way out.
class TimeLimitDelivery {
 public:
  explicit TimeLimitDelivery(MultiCmd& cmd) : cmd_(cmd) {}
  // Runs on each early return of parseFlagset, for instance when the configuration cannot be read.
  // The default of 55s then goes out even if a timeout option was parsed, because the real limit
  // is sent only near the end.
  ~TimeLimitDelivery() {
    if (!sent_) send(newDuration(kDefaultTimeLimit));
  }
  TimeLimitDelivery(const TimeLimitDelivery&) = delete;
  TimeLimitDelivery& operator=(const TimeLimitDelivery&) = delete;

  // Setting sent_ keeps the destructor from sending a second limit. The command's own timeout is
  // stored before the channel wakes the receiver.
  void send(base::Duration limit) {
    sent_ = true;
    cmd_.timeout = limit;
    cmd_.timeoutChannel.send(limit);
  }

 private:
  MultiCmd& cmd_;
  bool sent_ = false;
};

// The configuration's locale becomes T's; returns the warning to show, if any.
std::string chooseLocale(MultiCmd& cmd, const config::CFConfigJson& cfConfig) {
  // Messages translated from here on use this locale; the texts initOptionTexts has already built
  // are not translated again.
  auto choice = i18n::getSupportedLocale(cfConfig.Locale);
  cmd.locale = choice.locale;
  i18n::useLocale(cmd.locale);
  return choice.warning;
}

void defineCommonOptions(MultiCmd& cmd, base::FlagSet& flags, OptionValues& values) {
  const std::string verboseHelp =
      "show REST communication with service as it is performed. Defaults to value of CF_TRACE environment variable.";
  // Both names write to one variable, so either spelling works and the later one on the command
  // line wins.
  flags.BoolVar(&values.verbose, "verbose", cmd.getDebugFlagDefault(), verboseHelp);
  flags.BoolVar(&values.verbose, "v", cmd.getDebugFlagDefault(), verboseHelp + " (shorthand)");

  auto endpoint = cmd.getCalculatedServiceEndpoint(ServiceEndpointEnvVarName(), cmd.apiEndpoint);
  if (!endpoint) {
    std::cout << "Error getting service endpoint: " << endpoint.error().text() << std::endl;
    platform::exitProcess(1);
  }
  flags.StringVar(&values.serviceEndpoint, "service-endpoint", *endpoint, serviceEndpointHelp());
  // A pointer, not a copy: the default is in place now, and a value given on the command line
  // shows through it after Parse.
  cmd.serviceEndpoint = &values.serviceEndpoint;

  const std::string timeoutHelp =
      "The amount of time before command times out.  Can be specified using 's', 'm', or 'h'.";
  flags.DurationVar(&values.timeout, "timeout", newDuration(kDefaultTimeLimit), timeoutHelp);
  flags.DurationVar(&values.timeout, "to", newDuration(kDefaultTimeLimit), timeoutHelp + " (shorthand)");
  const std::string printDefaultsHelp = "print the default flag values and exit without executing the command";
  flags.BoolVar(&values.printDefaults, "print-defaults", false, printDefaultsHelp);
  flags.BoolVar(&values.printDefaults, "pd", false, printDefaultsHelp + " (shorthand)");
}

// Positional arguments first, then the options; nothing may be left over.
base::Status parseArguments(MultiCmd& cmd, const FlagSetDescriptor& descriptor, const std::string& usage,
                            const OptionValues& values) {
  const size_t positional = static_cast<size_t>(descriptor.numExpectedPositionalArgs);
  // args[0] is the command word, hence the extra one: a command with one positional argument needs
  // at least two entries.
  if (cmd.args.size() < positional + 1) {
    return base::fail(i18n::T("Error parsing command line, expected {{.Args}} arguments.\n\nUsage:\n\n{{.Usage}}\n",
                              {{"Args", descriptor.numExpectedPositionalArgs}, {"Usage", usage}}));
  }
  // With one positional argument, {"show", "web", "-v"} skips two entries and parses only "-v".
  // The size check above keeps this start within the vector.
  std::vector<std::string> options(cmd.args.begin() + static_cast<std::ptrdiff_t>(positional) + 1, cmd.args.end());
  if (auto parsed = descriptor.flagSet->Parse(std::move(options)); !parsed) {
    return base::fail(i18n::T("Error parsing command line: {{.Err}}\n\nUsage:\n{{.Usage}}\n",
                              {{"Err", parsed.error()}, {"Usage", usage}}));
  }
  // Tracing follows the verbose option as soon as it is known, before the check for leftovers can
  // return.
  cmd.handleDebugTrace(values.verbose);
  if (!descriptor.flagSet->Args().empty()) {
    return base::fail(i18n::T("Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n{{.Usage}}\n",
                              {{"Usage", usage}}));
  }
  return base::ok();
}

// The options that end the process here: print-defaults, and values missing.
void exitOnListingOrMissingValues(const base::FlagSet& flags, const OptionValues& values) {
  // Comes before the check for missing values, so the defaults can be listed with status 0 even
  // when required values are absent.
  if (values.printDefaults) {
    flags.PrintDefaults(std::cout);
    platform::exitProcess(0);
  }
  const auto missing = checkArguments(flags);
  // The missing values are all printed before the process ends, so the user can correct them in
  // one go.
  for (const auto& line : missing) std::cout << line << std::endl;
  if (!missing.empty()) platform::exitProcess(1);
}

base::Status referToSpace(MultiCmd& cmd, bool tokenNeeded, const OptionValues& values) {
  // Without a token the space pointers still get a target, so they are not left unset. Clearing
  // the command's locale does not call useLocale again.
  if (!tokenNeeded) {
    cmd.spaceGuid = &values.noSpace;
    cmd.spaceName = &values.noSpace;
    cmd.locale.clear();
    return base::ok();
  }
  // These point into the stored configuration, so OptionValues must outlive their use.
  cmd.spaceGuid = &values.cfConfig.SpaceFields.Guid;
  cmd.spaceName = &values.cfConfig.SpaceFields.Name;
  if (cmd.spaceGuid->empty() || cmd.spaceName->empty()) return base::fail("You must log in to Corvala.");
  return base::ok();
}

// The longest waits have no room for ten more seconds; they keep the
// longest limit there is.
base::Duration plusTenSeconds(base::Duration wait) {
  constexpr base::Duration kLongest(std::numeric_limits<int64_t>::max());
  const base::Duration extra = base::Duration::seconds(10);
  // Comparing with kLongest minus the extra avoids the signed overflow that adding first could
  // cause. A wait of 2m gives 2m10s.
  return wait > kLongest - extra ? kLongest : wait + extra;
}

// A wait replaces the timeout option: the command then needs the wait and
// a last refresh of the deployment.
base::Result<base::Duration> timeLimit(MultiCmd& cmd, const base::FlagSet& flags, const OptionValues& values) {
  const base::Flag* wait = flags.Lookup("wait");
  // The lookup is null for a command that defines no wait option, and the value is empty when none
  // was given; both leave the timeout option in force.
  if (wait == nullptr || wait->value().empty()) return values.timeout;
  const std::string waitText = wait->value();
  auto waitFor = base::ParseDuration(waitText);
  if (!waitFor) {
    return base::fail(i18n::T(
        "Error trying to parse command line, could not parse wait '{{.Flag}}' as a duration (eg. 1s, 2m, 1.5h, 1h30m, etc..): {{.Err}}\n",
        {{"Flag", waitText}, {"Err", waitFor.error()}}));
  }
  const base::Duration limit = plusTenSeconds(*waitFor);
  cmd.traceLoggerPrintf(base::Sprintf("setting timeout = %s, with wait = %s\n", {limit, *waitFor}));
  return limit;
}

bool isQuiet(const base::FlagSet& flags) {
  const base::Flag* quiet = flags.Lookup("quiet");
  // A command without a quiet option, or a value that is not a boolean, counts as not quiet.
  return quiet != nullptr && base::ParseBool(quiet->value()).value_or(false);
}

void announce(MultiCmd& cmd, const FlagSetDescriptor& descriptor, const std::string& localeWarning) {
  // Quiet drops the locale warning along with the opening line.
  if (isQuiet(*descriptor.flagSet)) return;
  // The warning is passed as an argument, so a percent sign in it is not read as a format.
  if (!localeWarning.empty()) cmd.ui->Say("%s", {localeWarning});
  cmd.RenderCommandIndicator(
      i18n::T("Performing {{.Command}} command", {{"Command", buildFullCommand(descriptor.name)}}));
}

}  // namespace

void initOptionTexts() {
  StartupTexts& texts = startupTexts();
  texts.phaseValuesAllowed = model::phaseValuesAllowed();
  texts.statusValuesAllowed = model::Statuses();
  // Joins the list assigned above, so that assignment has to come first.
  texts.phaseHelp = i18n::T("The expected phase.  Can be one of: ({{.ValuesAllowed}})",
                            {{"ValuesAllowed", base::join(texts.phaseValuesAllowed, ", ")}});
  texts.serviceEndpointHelp =
      i18n::T("override ${{.EndPoint}} with scheme://hostname:port of the {{.Root}} service",
              {{"EndPoint", getCfEnvVarName("ENDPOINT")}, {"Root", std::string(kNamespace)}});
}

const std::string& phaseHelp() { return startupTexts().phaseHelp; }
const std::string& serviceEndpointHelp() { return startupTexts().serviceEndpointHelp; }
const std::vector<std::string>& phaseValuesAllowed() { return startupTexts().phaseValuesAllowed; }
const std::vector<std::string>& statusValuesAllowed() { return startupTexts().statusValuesAllowed; }

bool mayBeEmpty(std::string_view optionName) {
  // Long and short names are both listed because checkArguments looks at each flag by its own
  // name. An option that may stay empty needs both entries.
  static constexpr std::array<std::string_view, 8> names = {"description", "d", "label", "l",
                                                            "wait",        "w", "status", "s"};
  return std::find(names.begin(), names.end(), optionName) != names.end();
}

std::vector<std::string> checkArguments(const base::FlagSet& flagSet) {
  std::vector<std::string> lines;
  flagSet.VisitAll([&](const base::Flag& flag) {
    const std::string value = flag.value();
    // The text "-1" counts as missing just like an empty value. An option registered under two
    // names is checked under each, so it can give two lines.
    if ((value.empty() || value == "-1") && !mayBeEmpty(flag.Name)) {
      lines.push_back(i18n::T("Missing value for argument -{{.Name}}: {{.Usage}}",
                              {{"Name", flag.Name}, {"Usage", flag.Usage}}));
    }
  });
  return lines;
}

// Meant for durations fixed in the code, such as the default limit: text that does not parse ends
// the process with status 1. Durations typed by the user go through base::ParseDuration, whose
// error can be returned.
base::Duration newDuration(std::string_view text) {
  auto duration = base::ParseDuration(text);
  if (!duration) {
    std::cout << i18n::T("Error creating new Duration from string ({{.Time}})", {{"Time", std::string(text)}});
    platform::exitProcess(1);
  }
  return *duration;
}

base::Result<std::string> MultiCmd::getUsageForTrimmedCommand(std::string_view command) {
  for (const auto& entry : catalogMetadata().Commands) {
    if (entry.Name == command) return entry.Usage;
  }
  return base::fail(i18n::T("Could not get usage for command ({{.Command}})", {{"Command", std::string(command)}}));
}

base::Result<std::vector<std::string>> MultiCmd::parseFlagset(FlagSetDescriptor& descriptor, bool tokenNeeded) {
  // Declared first so that its destructor covers every return below.
  TimeLimitDelivery delivery(*this);
  // Kept across calls rather than replaced, since the command holds pointers into it.
  if (!optionValues) optionValues = std::make_shared<OptionValues>();
  OptionValues& values = *optionValues;

  auto cfConfig = config::GetCFConfigJson();
  if (!cfConfig) return std::unexpected(cfConfig.error());
  values.cfConfig = std::move(*cfConfig);
  const std::string localeWarning = chooseLocale(*this, values.cfConfig);

  base::FlagSet& flags = *descriptor.flagSet;
  defineCommonOptions(*this, flags, values);

  // Fetched before parsing because the parsing errors quote it.
  auto usage = getUsageForTrimmedCommand(descriptor.name);
  if (!usage) {
    return base::fail(
        i18n::T("Error parsing command line, could not get usage for command {{.Name}}:  {{.Error}}\n",
                {{"Name", descriptor.name}, {"Error", usage.error()}}));
  }
  SORVANE_TRY(parseArguments(*this, descriptor, *usage, values));
  exitOnListingOrMissingValues(flags, values);
  SORVANE_TRY(referToSpace(*this, tokenNeeded, values));

  auto limit = timeLimit(*this, flags, values);
  if (!limit) return std::unexpected(limit.error());
  // Sent before the opening line is printed, so the waiting dispatcher has its limit by then.
  delivery.send(*limit);

  announce(*this, descriptor, localeWarning);
  // Skips the command word; parseArguments has already made sure that enough entries follow it.
  const auto first = args.begin() + 1;
  return std::vector<std::string>(first, first + descriptor.numExpectedPositionalArgs);
}

}  // namespace commands
