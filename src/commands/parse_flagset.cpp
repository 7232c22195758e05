/*
 * Turns a command's argument list into a Session, or into the error or ending that stops the
 * command. CommandTask::parseFlagset drives the steps: it reads the configuration, picks the
 * locale, adds the shared options to a flag set that already holds the command's own, parses,
 * checks the values and works out the time limit. The order matters, since later steps read values
 * that parsing filled in, and some checks must come before others. Help texts and allowed words
 * live in one static object, which initOptionTexts has to fill before they are read.
 */
#include "commands/parse_flagset.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <sstream>

#include "base/format.h"
#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_catalog.h"
#include "commands/endpoint.h"
#include "commands/registry.h"
#include "commands/command_task.h"
#include "i18n/i18n.h"
#include "model/lifecycle.h"

namespace commands {
namespace {

// Applies when neither a timeout option nor a wait is given.
constexpr std::string_view kDefaultTimeLimit = "55s";

// Filled once by initOptionTexts, before any other task exists.
struct StartupTexts {
  std::string phaseHelp;
  std::string serviceEndpointHelp;
  std::vector<std::string> phaseValuesAllowed;
  std::vector<std::string> statusValuesAllowed;
};

// The accessors below return references into this one object, so another initOptionTexts call
// changes what earlier references show.
StartupTexts& startupTexts() {
  static StartupTexts texts;
  return texts;
}

// The configuration's locale becomes T's and the session's; returns the
// warning to show, if any.
std::string chooseLocale(Session& session, const config::CFConfigJson& cfConfig) {
  // The warning is returned rather than shown because the quiet option has not been parsed yet;
  // announce decides later.
  auto choice = i18n::getSupportedLocale(cfConfig.Locale);
  session.locale = choice.locale;
  i18n::useLocale(session.locale);
  return choice.warning;
}

// Both names of an option are bound to the same field, so the last one given wins. The flags keep
// pointers into values, which must therefore exist while they are parsed and listed.
std::optional<base::Ending> defineCommonOptions(CommandTask& cmd, base::FlagSet& flags, OptionValues& values) {
  const std::string verboseHelp =
      "show REST communication with service as it is performed. Defaults to value of CF_TRACE environment variable.";
  flags.BoolVar(&values.verbose, "verbose", cmd.getDebugFlagDefault(), verboseHelp);
  flags.BoolVar(&values.verbose, "v", cmd.getDebugFlagDefault(), verboseHelp + " (shorthand)");

  // The computed endpoint is the option's default, so it is worked out before parsing, and a
  // failure ends the command even when the user passes -service-endpoint.
  auto endpoint = cmd.getCalculatedServiceEndpoint(ServiceEndpointEnvVarName(), cmd.env().apiEndpoint);
  if (!endpoint) return base::Ending(1, "Error getting service endpoint: " + endpoint.error().text() + "\n");
  flags.StringVar(&values.serviceEndpoint, "service-endpoint", *endpoint, serviceEndpointHelp());

  auto defaultLimit = newDuration(kDefaultTimeLimit);
  if (!defaultLimit) return base::Ending(1, defaultLimit.error().text());
  const std::string timeoutHelp =
      "The amount of time before command times out.  Can be specified using 's', 'm', or 'h'.";
  flags.DurationVar(&values.timeout, "timeout", *defaultLimit, timeoutHelp);
  flags.DurationVar(&values.timeout, "to", *defaultLimit, timeoutHelp + " (shorthand)");
  const std::string printDefaultsHelp = "print the default flag values and exit without executing the command";
  flags.BoolVar(&values.printDefaults, "print-defaults", false, printDefaultsHelp);
  flags.BoolVar(&values.printDefaults, "pd", false, printDefaultsHelp + " (shorthand)");
  return std::nullopt;
}

// Positional arguments first, then the options; nothing may be left over.
base::Status parseArguments(CommandTask& cmd, const FlagSetDescriptor& descriptor, const std::string& usage,
                            const OptionValues& values) {
  // args[0] is the command word, hence the extra one. For create, with two positional arguments,
  // {"create", "-pd"} has 2 words where 3 are needed, so it fails here and no listing is printed.
  const size_t positional = static_cast<size_t>(descriptor.numExpectedPositionalArgs);
  if (cmd.env().args.size() < positional + 1) {
    return base::fail(i18n::T("Error parsing command line, expected {{.Args}} arguments.\n\nUsage:\n\n{{.Usage}}\n",
                              {{"Args", descriptor.numExpectedPositionalArgs}, {"Usage", usage}}));
  }
  // Options start right after the positional words: {"show", "dep1", "-to", "5m"} hands {"-to",
  // "5m"} to the parser. In {"show", "-to", "5m", "dep1"} the word -to counts as the positional
  // argument, and parsing stops at 5m.
  std::vector<std::string> options(cmd.env().args.begin() + static_cast<std::ptrdiff_t>(positional) + 1, cmd.env().args.end());
  if (auto parsed = descriptor.flagSet->Parse(std::move(options)); !parsed) {
    return base::fail(i18n::T("Error parsing command line: {{.Err}}\n\nUsage:\n{{.Usage}}\n",
                              {{"Err", parsed.error()}, {"Usage", usage}}));
  }
  // The verbose value is known only after parsing. This runs ahead of the check for leftover
  // words, so it takes effect even if that check fails.
  cmd.handleDebugTrace(values.verbose);
  if (!descriptor.flagSet->Args().empty()) {
    return base::fail(i18n::T("Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n{{.Usage}}\n",
                              {{"Usage", usage}}));
  }
  return base::ok();
}

// The options that end the command here: print-defaults, and values missing.
std::optional<base::Ending> listingOrMissingValues(const base::FlagSet& flags, const OptionValues& values) {
  // Tested before the missing values, so the listing is printed with status 0 even when a required
  // value is empty.
  if (values.printDefaults) {
    std::ostringstream listing;
    flags.PrintDefaults(listing);
    return base::Ending(0, listing.str());
  }
  // All missing values are reported together in one ending, not just the first.
  const auto missing = checkArguments(flags);
  if (missing.empty()) return std::nullopt;
  std::string lines;
  for (const auto& line : missing) lines += line + "\n";
  return base::Ending(1, lines);
}

// Without a token the space stays empty and the session's locale is cleared, but the translations
// chooseLocale switched on stay in use.
base::Status referToSpace(Session& session, bool tokenNeeded, const config::CFConfigJson& cfConfig) {
  if (!tokenNeeded) {
    session.locale.clear();
    return base::ok();
  }
  session.spaceGuid = cfConfig.SpaceFields.Guid;
  session.spaceName = cfConfig.SpaceFields.Name;
  if (session.spaceGuid.empty() || session.spaceName.empty()) return base::fail("You must log in to Corvala.");
  return base::ok();
}

// The longest waits have no room for ten more seconds; they keep the
// longest limit there is.
base::Duration plusTenSeconds(base::Duration wait) {
  constexpr base::Duration kLongest(std::numeric_limits<int64_t>::max());
  const base::Duration extra = base::Duration::seconds(10);
  // The comparison subtracts on the limit's side because wait + extra could overflow. A wait of
  // exactly kLongest - 10s still takes the sum, which is then kLongest. Negative waits are added
  // as they are: -1m gives -50s.
  return wait > kLongest - extra ? kLongest : wait + extra;
}

// The command's time limit, and the wait it was made from, if any.
struct Limit {
  base::Duration limit;
  std::optional<base::Duration> wait;
};

// A wait replaces the timeout option: the command then needs the wait and
// a last refresh of the deployment.
base::Result<Limit> timeLimit(const base::FlagSet& flags, const OptionValues& values) {
  // Looking up the long name is enough, as -w writes the same value. A command without the option,
  // or an empty value as in check-status by default, keeps the timeout.
  const base::Flag* wait = flags.Lookup("wait");
  if (wait == nullptr || wait->value().empty()) return Limit{values.timeout, std::nullopt};
  const std::string waitText = wait->value();
  // The option is plain text to the flag parser, so a bad duration such as "soon" is first noticed
  // here.
  auto waitFor = base::ParseDuration(waitText);
  if (!waitFor) {
    return base::fail(i18n::T(
        "Error trying to parse command line, could not parse wait '{{.Flag}}' as a duration (eg. 1s, 2m, 1.5h, 1h30m, etc..): {{.Err}}\n",
        {{"Flag", waitText}, {"Err", waitFor.error()}}));
  }
  // With -w 5m -to 2m the limit is 310 seconds; the 2m is ignored.
  return Limit{plusTenSeconds(*waitFor), *waitFor};
}

// A command without a quiet option, or a value that is no boolean, counts as not quiet.
bool isQuiet(const base::FlagSet& flags) {
  const base::Flag* quiet = flags.Lookup("quiet");
  return quiet != nullptr && base::ParseBool(quiet->value()).value_or(false);
}

void announce(CommandTask& cmd, const Session& session, const FlagSetDescriptor& descriptor,
              const std::string& localeWarning) {
  // Quiet drops the locale warning too, not only the indicator.
  if (isQuiet(*descriptor.flagSet)) return;
  if (!localeWarning.empty()) cmd.ui().Say("%s", {localeWarning});
  cmd.RenderCommandIndicator(
      session, i18n::T("Performing {{.Command}} command", {{"Command", buildFullCommand(descriptor.name)}}));
}

}  // namespace

void initOptionTexts() {
  StartupTexts& texts = startupTexts();
  // The words are stored first because the phase help joins them into its list.
  texts.phaseValuesAllowed = model::phaseValuesAllowed();
  texts.statusValuesAllowed = model::Statuses();
  texts.phaseHelp = i18n::T("The expected phase.  Can be one of: ({{.ValuesAllowed}})",
                            {{"ValuesAllowed", base::join(texts.phaseValuesAllowed, ", ")}});
  texts.serviceEndpointHelp =
      i18n::T("override ${{.EndPoint}} with scheme://hostname:port of the {{.Root}} service",
              {{"EndPoint", getCfEnvVarName("ENDPOINT")}, {"Root", std::string(kNamespace)}});
}

// These four return empty values until initOptionTexts has run.
const std::string& phaseHelp() { return startupTexts().phaseHelp; }
const std::string& serviceEndpointHelp() { return startupTexts().serviceEndpointHelp; }
const std::vector<std::string>& phaseValuesAllowed() { return startupTexts().phaseValuesAllowed; }
const std::vector<std::string>& statusValuesAllowed() { return startupTexts().statusValuesAllowed; }

// Long and short names are both listed because checkArguments looks at each flag by its own name;
// with only "label" here, an empty label would still be reported for -l.
bool mayBeEmpty(std::string_view optionName) {
  static constexpr std::array<std::string_view, 8> names = {"description", "d", "label", "l",
                                                            "wait",        "w", "status", "s"};
  return std::find(names.begin(), names.end(), optionName) != names.end();
}

std::vector<std::string> checkArguments(const base::FlagSet& flagSet) {
  std::vector<std::string> lines;
  flagSet.VisitAll([&](const base::Flag& flag) {
    const std::string value = flag.value();
    // The whole value is compared, so "-1x" passes. An empty value bound to two names yields two
    // lines, one for each name.
    if ((value.empty() || value == "-1") && !mayBeEmpty(flag.Name)) {
      lines.push_back(i18n::T("Missing value for argument -{{.Name}}: {{.Usage}}",
                              {{"Name", flag.Name}, {"Usage", flag.Usage}}));
    }
  });
  return lines;
}

base::Result<base::Duration> newDuration(std::string_view text) {
  auto duration = base::ParseDuration(text);
  if (!duration) {
    return base::fail(i18n::T("Error creating new Duration from string ({{.Time}})", {{"Time", std::string(text)}}));
  }
  return *duration;
}

base::Result<std::string> CommandTask::getUsageForTrimmedCommand(std::string_view command) {
  if (const CommandEntry* entry = findCommand(commandRegistry(), command)) return entry->metadata.Usage;
  return base::fail(i18n::T("Could not get usage for command ({{.Command}})", {{"Command", std::string(command)}}));
}

// Needs a descriptor whose flag set already holds the command's own options. A return before
// sendTimeLimit leaves the limit unsent, so the caller has to send one itself. The shared options
// write into values, which lives only for this call; what the command needs later is copied into
// the session.
std::expected<Session, Stop> CommandTask::parseFlagset(FlagSetDescriptor& descriptor, bool tokenNeeded) {
  Session session;
  OptionValues values;
  auto cfConfig = config::GetCFConfigJson();
  if (!cfConfig) return std::unexpected(cfConfig.error());
  // Chosen before the other steps so that their error messages come out in the user's language.
  const std::string localeWarning = chooseLocale(session, *cfConfig);

  base::FlagSet& flags = *descriptor.flagSet;
  if (auto ending = defineCommonOptions(*this, flags, values)) return std::unexpected(*ending);

  // Fetched before parsing because the parse errors quote it.
  auto usage = getUsageForTrimmedCommand(descriptor.name);
  if (!usage) {
    return base::fail(
        i18n::T("Error parsing command line, could not get usage for command {{.Name}}:  {{.Error}}\n",
                {{"Name", descriptor.name}, {"Error", usage.error()}}));
  }
  SORVANE_TRY(parseArguments(*this, descriptor, *usage, values));
  // Comes before the login check, so a user without a space can still print the defaults.
  if (auto ending = listingOrMissingValues(flags, values)) return std::unexpected(*ending);
  SORVANE_TRY(referToSpace(session, tokenNeeded, *cfConfig));

  auto limit = timeLimit(flags, values);
  if (!limit) return std::unexpected(limit.error());
  session.timeLimit = limit->limit;
  // Before anything is traced: a trace nobody reads may keep its writer
  // waiting, and the limit must hold all the same.
  sendTimeLimit(limit->limit);
  if (limit->wait) {
    traceLoggerPrintf(base::Sprintf("setting timeout = %s, with wait = %s\n", {limit->limit, *limit->wait}));
  }

  session.serviceEndpoint = values.serviceEndpoint;
  session.verbose = values.verbose;
  // Skips the command word; parseArguments has already made sure that enough words follow.
  const auto first = env_.args.begin() + 1;
  session.positional.assign(first, first + descriptor.numExpectedPositionalArgs);
  // Last, so a command stopped by an earlier step announces nothing.
  announce(*this, session, descriptor, localeWarning);
  return session;
}

std::expected<Session, Stop> CommandTask::beginCommand(std::string_view name, int positionalArgs, base::FlagSet& flags,
                                                    bool tokenNeeded, std::string_view errorEnd) {
  FlagSetDescriptor descriptor{std::string(name), positionalArgs, &flags};
  auto session = parseFlagset(descriptor, tokenNeeded);
  if (session) return session;
  // Only an error is reworded with errorEnd; an ending is passed on untouched. errorEnd is joined
  // to the message template, not to the error's text, so it is part of what myT receives.
  if (const base::Error* error = session.error().error()) {
    return base::fail(i18n::myT("{{.Err}}" + std::string(errorEnd), {{"Err", *error}}));
  }
  return session;
}

}  // namespace commands
