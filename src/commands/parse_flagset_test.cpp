/*
 * Checks what parseFlagset makes of whole command lines: the positional arguments, time limit,
 * locale, endpoint and space, or the error or ending that stops the command. The ParseFlagset
 * fixture sets up a temporary home with a configuration file and a controlled environment, and its
 * run() starts a command and flattens everything observable into an Outcome. The locale and the
 * trace logger are global to the process, so TearDown resets them between tests. The tests at the
 * end use no fixture and call the usage look-up, the missing-value check and the start-up texts
 * directly.
 */
#include "commands/parse_flagset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "base/strings.h"
#include "commands/registry.h"
#include "commands/trace_switch.h"
#include "config/locations.h"
#include "i18n/i18n.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::string kShowUsage = "  corvala sorvane show [<label|id>]";
const std::string kCreateUsage = "  corvala sorvane create <original_version> <new_version>";
// The empty Locale leaves the choice to the environment, which is how the LANG settings in the
// tests below take effect.
const char* kLoggedIn = R"({"SpaceFields": {"Guid": "space-guid", "Name": "development"}, "Locale": ""})";

// Dereferences without a check, so the word must be in the registry.
const CommandEntry& entryOf(const std::string& word) { return *findCommand(commandRegistry(), word); }

struct Outcome {
  // Holds an error with empty text when an ending stopped the command, so a failed result alone
  // does not tell an error from an ending.
  base::Result<std::vector<std::string>> result;  // the positional arguments
  std::optional<base::Ending> ending;             // when parsing ends the command
  std::optional<base::Duration> limit;            // what the dispatcher received
  std::string out;                      // through the UI
  std::string err;                      // the option parser's own output
  std::string locale;
  std::string serviceEndpoint;
  std::string spaceGuid;
};

// A user's machine with a logged-in Cloud Foundry session; the service
// endpoint comes from the variable, so nothing is ever contacted.
class ParseFlagset : public ::testing::Test {
 protected:
  // Has to stay the first member: homeEnv below calls home.str() while it is being initialised.
  TempDir home;
  ScopedEnv homeEnv{"HOME", home.str()};
  ScopedEnv cfHome{"CF_HOME", std::nullopt};
  // Tests that need another language set LANG themselves in a narrower scope.
  ScopedEnv lang{"LANG", std::nullopt};
  ScopedEnv endpoint{"CV_SORVANE_ENDPOINT", "http://127.0.0.1:9"};
  ScopedEnv trace{"CORVALA_TRACE", std::nullopt};
  // The tests compare UI text literally, and colour codes would break that.
  ScopedEnv color{"CORVALA_COLOR", "false"};

  // Runs after the members above have changed the environment, which the colour setting and the
  // debug flag's default depend on.
  void SetUp() override {
    terminal::InitColorSupport(config::HostColorSetting());
    initDebugFlagDefault();
    initOptionTexts();
    cfConfig(kLoggedIn);
  }

  // A run with a French configuration switches the messages of the whole process; without the
  // reset, later tests would see French texts.
  void TearDown() override {
    i18n::init();
    trace::Logger.set(nullptr);
  }

  // The file is read anew on each run, so a test may replace it between two runs.
  void cfConfig(const std::string& content) { home.write(".cf/config.json", content); }

  // Plays both sides of a command start: parsing happens on this thread while another waits for
  // the time limit, as the dispatcher would. UI output and the option parser's own output are
  // collected separately, so a test can tell who wrote what.
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out;
    base::StringWriter err;
    std::istringstream in;
    auto ui = terminal::NewUI(in, out);
    CommandTask cmd{CommandEnv{.ui = ui.get(),
                               .apiEndpoint = "https://api.sys.example.com",
                               .orgName = "example-org",
                               .userName = "jane",
                               .args = args}};
    // A word of no command parses as one with a positional argument.
    const CommandEntry* entry = findCommand(commandRegistry(), args.at(0));
    base::FlagSet flags(args.at(0), &err);
    // The command's own options, kept alive with the flag set.
    auto options = entry ? entry->defineOptions(flags) : nullptr;
    FlagSetDescriptor descriptor{args[0], entry ? entry->shape.positionalArgs : 1, &flags};

    // std::launch::async starts the receiver at once; a deferred one would not run until
    // limit.get().
    auto limit = std::async(std::launch::async, [&] { return cmd.receiveTimeLimit(); });
    // service-info is the one word run here without needing a token, so it gets by without a
    // space.
    auto session = cmd.parseFlagset(descriptor, args[0] != "service-info");
    // As the command task does once its handler returns.
    cmd.sendTimeLimit(base::Duration::seconds(55));
    // limit.get() blocks until a limit arrives, which the send above ensures even when parsing
    // stopped early. If parseFlagset sent one first, that is the one received: "-to 5m" yields 300
    // seconds, not 55.
    Outcome outcome{base::fail(""), std::nullopt, limit.get(), out.str(), err.text(), "", "", ""};
    if (session) {
      outcome.result = session->positional;
      outcome.locale = session->locale;
      outcome.serviceEndpoint = session->serviceEndpoint;
      outcome.spaceGuid = session->spaceGuid;
    } else if (const base::Error* error = session.error().error()) {
      outcome.result = std::unexpected(*error);
    } else {
      outcome.ending = *session.error().ending();
    }
    return outcome;
  }
};

std::string indicatorStart(const std::string& word) { return "Performing sorvane-" + word + " command in "; }

// The first line break must be the last character, so the text is exactly one line; a warning
// before the indicator or output after it fails the check.
bool isIndicator(const std::string& text, const std::string& word) {
  return text.starts_with(indicatorStart(word)) && text.ends_with("...\n") &&
         text.find('\n') == text.size() - 1;
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string error;
  std::string err;  // start of the parser's own output
};

// All these cases stop before parseFlagset sends a limit, so the 55 seconds come from the fallback
// in run().
TEST_F(ParseFlagset, UsageErrorsDeliverTheDefaultLimit) {
  // A bad -to is rejected by the option parser, because timeout is a duration flag, and the parser
  // prints its usage. A bad -w is accepted as text and fails later in timeLimit, so the parser
  // prints nothing. An unreadable duration thus leads to two different messages.
  const ErrorCase cases[] = {
      {{"create", "a"},
       "Error parsing command line, expected 2 arguments.\n\nUsage:\n\n" + kCreateUsage + "\n",
       ""},
      {{"create", "-pd"},
       "Error parsing command line, expected 2 arguments.\n\nUsage:\n\n" + kCreateUsage + "\n",
       ""},
      {{"show"}, "Error parsing command line, expected 1 arguments.\n\nUsage:\n\n" + kShowUsage + "\n", ""},
      // Options come after the positional arguments.
      {{"show", "-to", "5m", "dep1"},
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n" + kShowUsage + "\n",
       ""},
      {{"list", "extra"},
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n  corvala sorvane list\n",
       ""},
      {{"show", "dep1", "-h"},
       "Error parsing command line: flag: help requested\n\nUsage:\n" + kShowUsage + "\n",
       "Usage of show:\n"},
      {{"show", "dep1", "-x"},
       "Error parsing command line: flag provided but not defined: -x\n\nUsage:\n" + kShowUsage + "\n",
       "flag provided but not defined: -x\nUsage of show:\n"},
      {{"show", "dep1", "-to", "abc"},
       "Error parsing command line: invalid value \"abc\" for flag -to: time: invalid duration abc\n\nUsage:\n" +
           kShowUsage + "\n",
       "invalid value \"abc\" for flag -to: time: invalid duration abc\nUsage of show:\n"},
      {{"show", "dep1", "-to"},
       "Error parsing command line: flag needs an argument: -to\n\nUsage:\n" + kShowUsage + "\n",
       "flag needs an argument: -to\nUsage of show:\n"},
      {{"check-status", "dep1", "-w", "soon"},
       "Error trying to parse command line, could not parse wait 'soon' as a duration (eg. 1s, 2m, 1.5h, 1h30m, "
       "etc..): time: invalid duration soon\n",
       ""},
      {{"check-phase", "dep1", "-w", "90"},
       "Error trying to parse command line, could not parse wait '90' as a duration (eg. 1s, 2m, 1.5h, 1h30m, "
       "etc..): time: missing unit in duration 90\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome o = run(c.args);
    ASSERT_FALSE(o.result);
    EXPECT_EQ(o.result.error().text(), c.error);
    EXPECT_EQ(o.limit, base::Duration::seconds(55));
    // Nothing was announced, since the indicator is the last step of parsing.
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      // The parser's usage lists the shared options too, so they were defined before parsing
      // began.
      EXPECT_NE(o.err.find("\n  -verbose=false: "), std::string::npos) << o.err;
    }
  }
}

struct LimitCase {
  std::vector<std::string> args;
  base::Duration limit;
  std::vector<std::string> positional;
};

TEST_F(ParseFlagset, TimeLimitAndPositionalArguments) {
  using base::Duration;
  constexpr Duration kLongest(std::numeric_limits<int64_t>::max());
  // check-phase waits 1m by default, so even with -to 5m its limit is 60 + 10 = 70 seconds. The
  // three longest waits surround the point where ten more seconds no longer fit: the one ending in
  // 6.854775807s reaches kLongest by plain addition, while the one ending in 7s would pass it and
  // is capped. A wait of -1m is not refused and gives -50 seconds.
  const LimitCase cases[] = {
      {{"show", "dep1"}, Duration::seconds(55), {"dep1"}},
      {{"show", "dep1", "-to", "5m"}, Duration::seconds(300), {"dep1"}},
      {{"show", "dep1", "--timeout=1h30m"}, Duration::seconds(5400), {"dep1"}},
      // A wait replaces the timeout: wait plus 10 seconds.
      {{"check-phase", "dep1", "-to", "5m"}, Duration::seconds(70), {"dep1"}},
      {{"check-phase", "dep1", "-w", "5m", "-to", "2m"}, Duration::seconds(310), {"dep1"}},
      {{"check-phase", "dep1", "-wait=0"}, Duration::seconds(10), {"dep1"}},
      // check-status has no wait by default.
      {{"check-status", "dep1"}, Duration::seconds(55), {"dep1"}},
      {{"check-status", "dep1", "-w", "-1m"}, Duration::seconds(-50), {"dep1"}},
      // The longest wait keeps the longest limit rather than wrapping.
      {{"check-status", "dep1", "-w", "2562047h47m16.854775807s"}, kLongest, {"dep1"}},
      {{"check-phase", "dep1", "-w", "2562047h47m7s"}, kLongest, {"dep1"}},
      {{"check-phase", "dep1", "-w", "2562047h47m6.854775807s"}, kLongest, {"dep1"}},
      {{"create", "web-v1", "web-v2", "-label=", "-d", ""}, Duration::seconds(55), {"web-v1", "web-v2"}},
      {{"list", "-all=false"}, Duration::seconds(55), {}},
      {{"advance", "dep1", "-f", "--"}, Duration::seconds(55), {"dep1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome o = run(c.args);
    ASSERT_TRUE(o.result) << o.result.error().text();
    EXPECT_EQ(*o.result, c.positional);
    EXPECT_EQ(o.limit, c.limit);
    // Since the output must be the indicator line alone, this also shows that no locale warning
    // was printed.
    EXPECT_TRUE(isIndicator(o.out, c.args[0])) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.locale, "en_US");
    EXPECT_EQ(o.serviceEndpoint, "http://127.0.0.1:9");
    EXPECT_EQ(o.spaceGuid, "space-guid");
  }
}

// The double dash ends the options, so "more" is left over and refused; with nothing after the
// dashes, the same command succeeds in the limit table above.
TEST_F(ParseFlagset, WordsAfterDoubleDashAreUnexpected) {
  Outcome o = run({"advance", "dep1", "-f", "--", "more"});
  ASSERT_FALSE(o.result);
  EXPECT_TRUE(o.result.error().text().starts_with("Error parsing command line, positional argument(s) unexpected."));
}

TEST_F(ParseFlagset, WaitRuleIsTraced) {
  const std::string traceFile = home.str() + "/trace.log";
  ScopedEnv traceTo("CORVALA_TRACE", traceFile);
  // SetUp already ran this with tracing unset, so it has to run again for the new variable to
  // count.
  initDebugFlagDefault();
  Outcome o = run({"check-phase", "dep1", "-w", "5m", "-to", "2m"});
  ASSERT_TRUE(o.result);
  trace::Logger.set(nullptr);
  std::ifstream in(traceFile);
  std::stringstream traced;
  traced << in.rdbuf();
  // 5m plus ten seconds is 5m10s. The -to 2m leaves no mark, and the exact comparison shows that
  // nothing else was traced.
  EXPECT_EQ(traced.str(), "setting timeout = 5m10s, with wait = 5m0s\n");
}

TEST_F(ParseFlagset, ServiceEndpointOptionWinsOverTheComputedDefault) {
  Outcome o = run({"show", "dep1", "-service-endpoint", "http://other.example.com"});
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.serviceEndpoint, "http://other.example.com");
}

TEST_F(ParseFlagset, QuietSuppressesWarningAndIndicator) {
  // An unsupported locale makes sure there is a warning to suppress; otherwise only the indicator
  // would be tested.
  ScopedEnv c("LANG", "C");
  // Covers the commands with a quiet option, in its short, long and "=true" spellings.
  const std::vector<std::vector<std::string>> quiet = {
      {"create", "a", "b", "-q"}, {"list", "-quiet"}, {"check-phase", "dep1", "-q=true"}, {"check-status", "dep1", "-q"}};
  for (const auto& args : quiet) {
    Outcome o = run(args);
    ASSERT_TRUE(o.result) << args[0];
    EXPECT_EQ(o.out, "") << args[0];
  }
  // show has no quiet option at all.
  Outcome shown = run({"show", "dep1"});
  ASSERT_TRUE(shown.result);
  const std::string warning = "Using en_US because the configured locale is not supported: C\n";
  // The warning comes first, and what remains must be exactly the indicator line.
  ASSERT_TRUE(shown.out.starts_with(warning)) << shown.out;
  EXPECT_TRUE(isIndicator(shown.out.substr(warning.size()), "show")) << shown.out;
}

TEST_F(ParseFlagset, LocaleFromTheConfigurationSwitchesMessages) {
  cfConfig(R"({"SpaceFields": {"Guid": "g", "Name": "n"}, "Locale": "fr_FR"})");
  Outcome o = run({"list"});
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.locale, "fr");
  EXPECT_TRUE(o.out.starts_with("Exécution de la commande sorvane-list")) << o.out;
  // The translation function itself has switched, so text produced after the run is French too.
  EXPECT_EQ(i18n::T("Missing value for argument -{{.Name}}: {{.Usage}}", {{"Name", "u"}, {"Usage", "x"}}),
            "Valeur manquante pour l'argument -u : x");

  // The configuration still says fr_FR, so this second run shows that LANG takes precedence over
  // it.
  ScopedEnv english("LANG", "en_US.UTF-8");
  Outcome en = run({"list"});
  EXPECT_EQ(en.locale, "en_US");
  EXPECT_TRUE(isIndicator(en.out, "list")) << en.out;
}

TEST_F(ParseFlagset, SpaceIsNeededExceptForServiceInfo) {
  // The Guid is empty, which would stop a command that needs the space; service-info still
  // succeeds.
  cfConfig(R"({"SpaceFields": {"Guid": "", "Name": "development"}, "Locale": "fr_FR"})");
  Outcome info = run({"service-info"});
  ASSERT_TRUE(info.result) << info.result.error().text();
  EXPECT_TRUE(info.result->empty());
  EXPECT_EQ(info.spaceGuid, "");
  EXPECT_EQ(info.locale, "");  // cleared, while the French messages stay
  EXPECT_TRUE(info.out.starts_with("Exécution de la commande sorvane-service-info")) << info.out;

  // Either part missing is enough to fail, and "{}" lacks both. The check comes before the limit
  // is sent, so the fallback of 55 seconds arrives.
  for (const char* config : {R"({"SpaceFields": {"Guid": "", "Name": "development"}})",
                             R"({"SpaceFields": {"Guid": "g", "Name": ""}})", "{}"}) {
    cfConfig(config);
    Outcome show = run({"show", "dep1"});
    ASSERT_FALSE(show.result) << config;
    EXPECT_EQ(show.result.error().text(), "You must log in to Corvala.");
    EXPECT_EQ(show.limit, base::Duration::seconds(55));
  }
}

// The configuration is read first, so its error comes back as the reader worded it, before any
// option is looked at.
TEST_F(ParseFlagset, UnreadableConfigurationIsTheReadersError) {
  cfConfig("not json");
  Outcome o = run({"show", "dep1"});
  ASSERT_FALSE(o.result);
  EXPECT_TRUE(o.result.error().text().starts_with("Error getting cf config: ")) << o.result.error().text();
  EXPECT_EQ(o.limit, base::Duration::seconds(55));
}

// The listing shows defaults, not current values: -print-defaults appears as false although the
// command line has just set it.
TEST_F(ParseFlagset, ListingAndMissingValuesEndTheCommand) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string textStart;
  };
  const Case cases[] = {
      {{"show", "dep1", "-pd"}, 0, "  -print-defaults=false"},
      {{"show", "dep1", "--print-defaults"}, 0, "  -print-defaults=false"},
      {{"show", "dep1", "-service-endpoint", "http://x"}, 0, ""},
      {{"show", "dep1", "-service-endpoint", ""}, 1,
       "Missing value for argument -service-endpoint: " + serviceEndpointHelp() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::join(c.args, " "));
    Outcome o = run(c.args);
    // An empty textStart marks the case where the command goes on, with no ending at all.
    if (c.textStart.empty()) {
      EXPECT_FALSE(o.ending);
      continue;
    }
    ASSERT_TRUE(o.ending);
    EXPECT_EQ(o.ending->status, c.status);
    // Missing values also go to standard output, although their status is 1.
    EXPECT_EQ(o.ending->stream, base::Stream::Output);
    // Searched for anywhere in the text, because the listing is in name order and other options
    // come before -print-defaults.
    EXPECT_NE(o.ending->text.find(c.textStart), std::string::npos) << o.ending->text;
    EXPECT_EQ(o.limit, base::Duration::seconds(55));
  }
}

// The usage look-up comes before the argument count. With run() expecting one positional argument,
// "bogus" alone would otherwise fail for having too few words.
TEST_F(ParseFlagset, CommandWithoutUsage) {
  Outcome o = run({"bogus"});
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error().text(),
            "Error parsing command line, could not get usage for command bogus:  Could not get usage for command "
            "(bogus)\n");
  EXPECT_EQ(o.limit, base::Duration::seconds(55));
}

// Tracing is unset, so verbose defaults to false and -v differs from it. The notice comes from
// handleDebugTrace during parsing and so precedes the indicator.
TEST_F(ParseFlagset, VerboseAgainstItsDefaultAnnouncesDeprecation) {
  Outcome o = run({"show", "dep1", "-v"});
  ASSERT_TRUE(o.result);
  const std::string deprecation = "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable\n";
  ASSERT_TRUE(o.out.starts_with(deprecation)) << o.out;
  EXPECT_TRUE(isIndicator(o.out.substr(deprecation.size()), "show"));
}

TEST(GetUsageForTrimmedCommand, CatalogLines) {
  CommandTask cmd{CommandEnv{}};
  // The usage comes from the entry found by the word and need not contain that word: resume yields
  // the pause line. The reverse does not hold, as "status" appears in a usage line but is not
  // found as a command.
  EXPECT_EQ(cmd.getUsageForTrimmedCommand("resume").value(), "  corvala sorvane pause [<label|id>]");
  EXPECT_EQ(cmd.getUsageForTrimmedCommand("check-status").value(), "  corvala sorvane status [<label|id>]");
  auto missing = cmd.getUsageForTrimmedCommand("status");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Could not get usage for command (status)");
}

TEST(CheckArguments, EmptyOrMinusOneUnlessAllowed) {
  base::FlagSet flags("create");
  auto options = entryOf("create").defineOptions(flags);
  // Added by hand, because defineOptions supplies only the command's own options and this one is
  // normally shared.
  std::string endpoint;
  flags.StringVar(&endpoint, "service-endpoint", "", "override");
  // -rampup= empties the value that -u shares, and -t=-1 changes -test as well, so each is
  // reported under both names. The label and description may be empty. "-1x" is taken as the value
  // of -a although it starts with a dash, and passes because only the exact text "-1" counts as
  // missing.
  ASSERT_TRUE(flags.Parse({"-rampup=", "-t=-1", "-label=", "-d", "", "-a", "-1x"}));
  EXPECT_EQ(checkArguments(flags),
            (std::vector<std::string>{
                "Missing value for argument -rampup: The duration of the rampup phase of SUCCESSOR.",
                "Missing value for argument -service-endpoint: override",
                "Missing value for argument -t: The duration, in seconds, of the test phase of SUCCESSOR. Time can "
                "also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and 30 "
                "minutes, 100s for 100 seconds. (shorthand)",
                "Missing value for argument -test: The duration, in seconds, of the test phase of SUCCESSOR. Time "
                "can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and "
                "30 minutes, 100s for 100 seconds.",
                "Missing value for argument -u: The duration of the rampup phase of SUCCESSOR. (shorthand)",
            }));
}

TEST(CheckArguments, MayBeEmptySet) {
  for (const char* name : {"description", "d", "label", "l", "wait", "w", "status", "s"}) EXPECT_TRUE(mayBeEmpty(name));
  // The algorithm's short name is not tried here; the names tested include both spellings of
  // rampup and phase.
  for (const char* name : {"rampup", "u", "phase", "p", "service-endpoint", "algorithm"}) EXPECT_FALSE(mayBeEmpty(name));
}

// Without the fixture, the English texts depend on no earlier test having left another locale
// selected, which the fixture's TearDown takes care of.
TEST(StartupTexts, EnglishHelpAndAllowedWords) {
  initOptionTexts();
  EXPECT_EQ(phaseHelp(), "The expected phase.  Can be one of: (rampup, test, rampdown, final)");
  EXPECT_EQ(serviceEndpointHelp(), "override $CF_SORVANE_ENDPOINT with scheme://hostname:port of the sorvane service");
  EXPECT_EQ(phaseValuesAllowed(), (std::vector<std::string>{"rampup", "test", "rampdown", "final"}));
  EXPECT_EQ(statusValuesAllowed(), (std::vector<std::string>{"in_progress", "paused", "completed", "rolling_back",
                                                             "rolled_back", "failed"}));
  EXPECT_EQ(newDuration("1m30s"), base::Duration::seconds(90));
}

}  // namespace
}  // namespace commands
