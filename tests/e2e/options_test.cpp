// Command options and arguments through the real plugin executable, whose
// handlers parse their options before anything else. The service endpoint
// points at a closed local port, so nothing is ever contacted.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "product.h"
#include "run_process.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::runProcess;
using testing_support::TempDir;

const std::string kPlugin = testing_support::productPath("sorvane");

// The parser throws if the file is missing or malformed, so a wrong vectors directory fails the
// test at set-up and not later with a puzzling message.
nlohmann::json loggedInConfig() {
  std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/cf_config_example_logged_in.json");
  return nlohmann::json::parse(in);
}

// Keeps the names in the order listed. For "  -pd=false: ..." the "=" is at index 5, so two
// characters are taken from index 3, giving "pd". Lines that do not start with two spaces and a
// dash are skipped.
std::vector<std::string> optionNames(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  -")) names.push_back(line.substr(3, line.find('=') - 3));
  }
  return names;
}

class Options : public ::testing::Test {
 protected:
  TempDir home;

  // Each test starts with a logged-in session in a fresh home directory. A test that needs another
  // one calls writeConfig again before run, which replaces the file.
  void SetUp() override { writeConfig(loggedInConfig()); }

  void writeConfig(const nlohmann::json& config) { home.write(".cf/config.json", config.dump(2)); }

  // Gives the plugin a fixed environment, so the developer's own locale, trace setting or endpoint
  // cannot change the output.
  ProcessResult run(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) {
    ProcessOptions options;
    options.env = {{"HOME", home.str()},         {"CF_HOME", std::nullopt},      {"CORVALA_HOME", std::nullopt},
                   {"CORVALA_TRACE", std::nullopt}, {"CORVALA_COLOR", "false"}, {"LANG", std::nullopt},
                   {"CV_SORVANE_ENDPOINT", "http://127.0.0.1:9"}};
    // Applied after the defaults so that a test's value wins; std::nullopt takes a default away,
    // as the test of the derived endpoint does.
    for (auto& [k, v] : env) options.env[k] = v;
    args.insert(args.begin(), kPlugin);
    return runProcess(args, options);
  }
};

TEST_F(Options, PrintDefaultsListsEveryOptionAndEndsTheCommand) {
  auto r = run({"create", "a", "b", "-pd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The whole vector is compared, so a new, missing or reordered option fails here. The names are
  // in byte order, with long names and shorthands mixed.
  EXPECT_EQ(optionNames(r.out),
            (std::vector<std::string>{"a", "algorithm", "d", "description", "l", "label", "m", "manual", "pd",
                                      "print-defaults", "q", "quiet", "rampdown", "rampup", "service-endpoint", "t",
                                      "test", "timeout", "to", "u", "v", "verbose", "w"}));
  // The leading line break ties each text to the start of a line. The endpoint shown as the
  // default is the value run() puts in the environment.
  for (const char* line : {
           "\n  -print-defaults=false: print the default flag values and exit without executing the command\n",
           "\n  -pd=false: print the default flag values and exit without executing the command (shorthand)\n",
           "\n  -service-endpoint=\"http://127.0.0.1:9\": override $CF_SORVANE_ENDPOINT with "
           "scheme://hostname:port of the sorvane service\n",
           "\n  -timeout=55s: The amount of time before command times out.  Can be specified using 's', 'm', or "
           "'h'.\n",
           "\n  -v=false: show REST communication with service as it is performed. Defaults to value of CF_TRACE "
           "environment variable. (shorthand)\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(r.out.ends_with(" (shorthand)\n"));  // the last one is w
}

// With the variable taken away, the logged-in configuration is what the endpoint comes from, and
// the listing must show the result as the option's default.
TEST_F(Options, DerivedEndpointIsTheListedDefault) {
  auto r = run({"show", "dep1", "-pd"}, {{"CV_SORVANE_ENDPOINT", std::nullopt}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  -service-endpoint=\"https://sorvane.sys.example.com\": "), std::string::npos) << r.out;
}

TEST_F(Options, ErrorsAndTheirExitStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string errStart;
  };
  const std::string create = "  corvala sorvane create <original_version> <new_version>";
  const std::string rampup = "The duration of the rampup phase of SUCCESSOR.";
  // The first case shows that arguments are counted before -pd is obeyed: one is missing, so the
  // error appears and no listing. In the third, a single empty -rampup is reported under both the
  // long name and its shorthand.
  const Case cases[] = {
      {{"create", "-pd"}, "Error parsing command line, expected 2 arguments.\n\nUsage:\n\n" + create + "\n\n\n", ""},
      {{"show"}, "Error parsing command line, expected 1 arguments.\n\nUsage:\n\n  corvala sorvane show [<label|id>]\n\n\n", ""},
      {{"create", "a", "b", "-rampup="},
       "Missing value for argument -rampup: " + rampup + "\nMissing value for argument -u: " + rampup +
           " (shorthand)\n",
       ""},
      {{"show", "dep1", "-h"},
       "Error parsing command line: flag: help requested\n\nUsage:\n  corvala sorvane show [<label|id>]\n\n\n",
       "Usage of show:\n  -pd=false: "},
      // list returns its errors without an extra line break.
      {{"list", "-x"},
       "Error parsing command line: flag provided but not defined: -x\n\nUsage:\n  corvala sorvane list\n\n",
       "flag provided but not defined: -x\nUsage of list:\n"},
      {{"resume", "dep1", "extra"},
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n  corvala sorvane pause "
       "[<label|id>]\n\n\n",
       ""},
      {{"check-phase", "dep1", "-w", "abc"},
       "Error trying to parse command line, could not parse wait 'abc' as a duration (eg. 1s, 2m, 1.5h, 1h30m, "
       "etc..): time: invalid duration abc\n\n\n",
       ""},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
    // Every string starts with the empty string, so the check above proves nothing for these
    // cases; here standard error must really be empty.
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// The endpoint is itself a default in the listing, so it has to be known first: even with -pd, a
// bad value yields only the error.
TEST_F(Options, EndpointThatCannotBeComputedEndsAtOnce) {
  auto r = run({"show", "dep1", "-pd"}, {{"CV_SORVANE_ENDPOINT", "localhost:9"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error getting service endpoint: Invalid URL: localhost:9\n");
  EXPECT_EQ(r.err, "");
}

// An empty label or description is accepted, unlike the empty -rampup above, and the algorithm
// falls back to 'rb' when none is given.
TEST_F(Options, AcceptedOptionsReachTheHandler) {
  auto r = run({"create", "a", "b", "-label=", "-d", ""});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("Performing sorvane-create command in ")) << r.out;
  // The handler got the options and tried the (closed) service.
  EXPECT_NE(r.out.find("...\nCreating deployment from a to b in space bbbbbbbb-0000-4000-8000-000000000002, "
                       "algorithm is 'rb'...\nFAILED\nPOST http://127.0.0.1:9/v1/"),
            std::string::npos)
      << r.out;
}

// The locale warning comes before the command indicator. With -q both disappear, so the output
// starts directly with the failure.
TEST_F(Options, LocaleWarningAndQuiet) {
  auto warned = run({"list"}, {{"LANG", "C"}});
  EXPECT_TRUE(warned.out.starts_with("Using en_US because the configured locale is not supported: C\n"
                                     "Performing sorvane-list command in "))
      << warned.out;
  auto quiet = run({"check-status", "dep1", "-q"}, {{"LANG", "C"}});
  EXPECT_TRUE(quiet.out.starts_with("FAILED\nGET http://127.0.0.1:9/v1/")) << quiet.out;
}

TEST_F(Options, FrenchFromTheConfiguration) {
  auto config = loggedInConfig();
  config["Locale"] = "fr_FR";
  writeConfig(config);
  // run() leaves LANG without a value, so the configured locale decides. The second run sets LANG,
  // which takes precedence over the configuration.
  auto r = run({"list"});
  EXPECT_TRUE(r.out.starts_with("Exécution de la commande sorvane-list")) << r.out;
  auto english = run({"list"}, {{"LANG", "en_US.UTF-8"}});
  EXPECT_TRUE(english.out.starts_with("Performing sorvane-list command")) << english.out;
}

TEST_F(Options, OnlyServiceInfoWorksWithoutASpace) {
  auto config = loggedInConfig();
  // The access token is kept and only the space is emptied, so the refusals below are due to the
  // missing space.
  config["SpaceFields"] = {{"Guid", ""}, {"Name", ""}};
  writeConfig(config);
  // A connection failure is the success sign here: the command passed the session check and went
  // on to contact the closed port.
  auto info = run({"service-info"});
  EXPECT_NE(info.out.find("...\nFAILED\nGET http://127.0.0.1:9/v1/info/: "), std::string::npos) << info.out;
  auto list = run({"list"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "You must log in to Corvala.\n");
  // The same refusal as for list, but show ends its errors with an additional line break.
  auto show = run({"show", "dep1"});
  EXPECT_EQ(show.out, "You must log in to Corvala.\n\n");
}

}  // namespace
