// The plugin's entry and dispatcher, through the real executables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "commands/command_catalog.h"
#include "product.h"
#include "run_process.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::runProcess;
using testing_support::TempDir;

// The product's own plugin and host run here beside a test plugin, whose words let a test choose
// how a handler ends: by finishing, by an error, by an exception or by running out of time.
const std::string kPlugin = testing_support::productPath("sorvane");
const std::string kHost = testing_support::productPath("corvala");
const std::string kDispatchPlugin = testing_support::testProgramPath("dispatch-test-plugin");

// A file that cannot be opened gives an empty string and no error, so a missing vector shows up
// only when a later check fails.
std::string vectorFile(const std::string& name) {
  std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A user's machine: a home directory with or without a Cloud Foundry
// session, nothing from the developer's own environment.
class Machine : public ::testing::Test {
 protected:
  // Each test gets a fixture object of its own and with it a new home, but the runs within one
  // test share it: what one run leaves there, the next one finds.
  TempDir home;

  // Tests that want to reach the dispatcher call this first, because without a session the guards
  // answer before any word is looked at.
  void loggedIn() { home.write(".cf/config.json", vectorFile("cf_config_example_logged_in.json")); }

  ProcessResult run(const std::string& exe, std::vector<std::string> args,
                    std::map<std::string, std::optional<std::string>> env = {}) {
    ProcessOptions options;
    // An entry of std::nullopt stands for a variable the process must not have. Colour is switched
    // off so that output can be compared byte for byte.
    options.env = {{"HOME", home.str()},       {"CF_HOME", std::nullopt},       {"CORVALA_HOME", std::nullopt},
                   {"CORVALA_TRACE", std::nullopt}, {"CORVALA_COLOR", "false"}, {"LANG", std::nullopt},
                   {"CV_SORVANE_ENDPOINT", std::nullopt}};
    // The test's own entries come last and replace the defaults of the same name, as
    // {"CORVALA_TRACE", "true"} replaces the unset one.
    for (auto& [k, v] : env) options.env[k] = v;
    args.insert(args.begin(), exe);
    return runProcess(args, options);
  }
};

TEST_F(Machine, MetadataIsTheCatalogAsCompactJsonWithoutNewline) {
  auto r = run(kPlugin, {"SendMetadata"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, base::json::Encode(commands::catalogMetadata()));
  EXPECT_TRUE(r.out.starts_with(R"({"Name":"sorvane","Version":{"Major":0,"Minor":1,"Build":105})"));
  EXPECT_NE(r.out.find(R"("Usage":"  corvala sorvane create \u003coriginal_version\u003e \u003cnew_version\u003e")"),
            std::string::npos);
  EXPECT_FALSE(r.out.ends_with("\n"));
  // No configuration was read or written, and no session was needed.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".corvala"));
}

TEST_F(Machine, MetadataRequestMustBeExact) {
  loggedIn();
  // An extra argument or another letter case makes it an ordinary word, which goes past the
  // session guards to the dispatcher. Without the session the status would be 2, not 1.
  const std::vector<std::vector<std::string>> requests = {{"SendMetadata", "x"}, {"sendmetadata"}};
  for (const auto& args : requests) {
    auto r = run(kPlugin, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "Unexpected subcommand " + args[0] + ", try --help to see subcommands\n");
  }
}

TEST_F(Machine, SessionGuardsComeFirst) {
  struct Case {
    std::string cfConfig;  // empty: no file
    std::vector<std::string> args;
    std::string out;
  };
  const std::string noEndpoint = "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n";
  const std::string notLoggedIn = "Not logged in. Use 'corvala login' to log in.\n\n";
  // The uninstall notice and an unknown word meet the guard like any command. The endpoint is
  // judged before the login: a file with a token but no Target gets the endpoint message, and so
  // does one with just a Target and a token.
  const Case cases[] = {
      {"", {"list"}, noEndpoint},
      {"", {"CLI-MESSAGE-UNINSTALL"}, noEndpoint},
      {"", {"statuss"}, noEndpoint},
      {vectorFile("cf_config_example_api_only.json"), {"list"}, notLoggedIn},
      {R"({"AccessToken":"bearer x.y.z"})", {"list"}, noEndpoint},
      {R"({"Target":"https://api.example.com","AccessToken":"bearer x.y.z"})", {"list"}, noEndpoint},
  };
  for (const auto& c : cases) {
    // The cases share one home, so the file of the case before must go, or a case without a file
    // would read it.
    std::filesystem::remove_all(home.path() / ".cf");
    if (!c.cfConfig.empty()) home.write(".cf/config.json", c.cfConfig);
    auto r = run(kPlugin, c.args);
    EXPECT_EQ(r.status, 2) << c.cfConfig;
    EXPECT_EQ(r.out, c.out) << c.cfConfig;
  }
}

TEST_F(Machine, UninstallNoticeUnknownWordAndNoWord) {
  loggedIn();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // "50%d" must come back unchanged, which shows that the word is printed as text and not used as
  // a format.
  const Case cases[] = {
      {{"CLI-MESSAGE-UNINSTALL"}, 0, ""},
      {{"statuss"}, 1, "Unexpected subcommand statuss, try --help to see subcommands\n"},
      {{"50%d"}, 1, "Unexpected subcommand 50%d, try --help to see subcommands\n"},
      {{}, 1, "No command given, try --help to see subcommands\n"},
  };
  for (const auto& c : cases) {
    auto r = run(kPlugin, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

// The session is read before anything else is done or written, whatever
// the word, the trace or the plugin.
TEST_F(Machine, BrokenSessionFileIsAConfigurationError) {
  // The document stops after its first key, which gives the parser's message about an unexpected
  // end. Unlike the guards' messages, this one goes to standard error.
  home.write(".cf/config.json", "{\"Target\": ");
  const std::string expected = "Configuration error: " +
                               testing_support::asProductWritesIt(home.str() + "/.cf/config.json") +
                               ": unexpected end of JSON input\n";
  struct Case {
    std::string exe;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {kPlugin, {"list"}},
      {kPlugin, {"list", "-v"}},
      {kPlugin, {"CLI-MESSAGE-UNINSTALL"}},
      {kPlugin, {"statuss"}},
      {kPlugin, {}},
      {kDispatchPlugin, {"work", "55s", "0s"}},
  };
  for (const auto& c : cases) {
    for (const char* trace : {"false", "true"}) {
      auto r = run(c.exe, c.args, {{"CORVALA_TRACE", trace}});
      const std::string what = c.exe + " " + (c.args.empty() ? "" : c.args[0]) + ", trace " + trace;
      EXPECT_EQ(r.status, 2) << what;
      // The whole of standard error is compared, so with the trace on, a single trace line written
      // before the session is read would fail the case.
      EXPECT_EQ(r.err, expected) << what;
      EXPECT_EQ(r.out, "") << what;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".corvala"));
}

TEST_F(Machine, CompletionIsTracedAndEndsWithStatus0) {
  loggedIn();
  // The handler has 55 seconds and needs none, so the limit plays no part. The trace goes to
  // standard error and leaves standard output to the handler.
  auto r = run(kDispatchPlugin, {"work", "55s", "0s"}, {{"CORVALA_TRACE", "true"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "handler done\n");
  EXPECT_TRUE(r.err.ends_with("\nCompleted command sorvane-work\n\n")) << r.err;
}

TEST_F(Machine, TimeLimitEndsTheCommand) {
  loggedIn();
  struct Case {
    std::string limit;
    std::string shown;
  };
  // One second runs out during the work, while zero and a negative limit have passed before it
  // begins. The message repeats the limit as it was given, so "0" does not become "0s".
  const Case cases[] = {{"1s", "1s"}, {"0", "0"}, {"-5s", "-5s"}};
  for (const auto& c : cases) {
    auto r = run(kDispatchPlugin, {"work", c.limit, "20s"});
    EXPECT_EQ(r.status, 1) << c.limit;
    EXPECT_EQ(r.out, "Error issuing work command, timeout of " + c.shown + " reached\n\n");
    // The process must end at its limit and not wait for the 20 seconds of work.
    EXPECT_LT(r.elapsed.count(), 10000) << c.limit;
  }
}

TEST_F(Machine, HandlerErrorIsPrintedAsIs) {
  loggedIn();
  // The message holds a printf directive, a template action and a newline of its own. All are
  // kept, and the one newline added after them makes the two at the end.
  auto r = run(kDispatchPlugin, {"fail", "50% done {{.X}} %s\n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "50% done {{.X}} %s\n\n");
}

TEST_F(Machine, ExceptionFromAHandlerEndsWithStatus1) {
  loggedIn();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // An exception is reported on standard error, while an error the handler returns goes to
  // standard output. What is thrown without being a std::exception has no text to show and gets a
  // fixed one.
  const Case cases[] = {
      {{"throw", "no room for 50% {{.X}}"}, "Unexpected error: no room for 50% {{.X}}\n"},
      // Thrown before the handler sent its time limit.
      {{"throw-int"}, "Unexpected error: an exception of unknown type\n"},
  };
  for (const auto& c : cases) {
    auto r = run(kDispatchPlugin, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_LT(r.elapsed.count(), 10000) << c.args[0];
  }
}

TEST_F(Machine, HostRunsThePluginAndShowsItsHelp) {
  loggedIn();
  auto unknown = run(kHost, {"sorvane", "statuss"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "Unexpected subcommand statuss, try --help to see subcommands\n");

  auto uninstall = run(kHost, {"plugin", "uninstall", "sorvane"});
  EXPECT_EQ(uninstall.status, 0);
  EXPECT_EQ(uninstall.out, "");

  for (const auto& args : std::vector<std::vector<std::string>>{{"help", "sorvane"}, {"sorvane"}}) {
    auto help = run(kHost, args);
    EXPECT_EQ(help.status, 0);
    for (const auto& command : commands::catalogMetadata().Commands) {
      // The newlines on both sides ask for the name on a line of its own, so the same word inside
      // a description does not count.
      EXPECT_NE(help.out.find("\n" + command.Name + "\n"), std::string::npos) << command.Name;
      EXPECT_NE(help.out.find(command.Usage), std::string::npos) << command.Name;
    }
    EXPECT_NE(help.out.find("-phase, -p PHASE"), std::string::npos);
  }

  // The variable names the executable the host starts as the plugin. When nothing is at that path,
  // the host itself reports the error, under its own prefix on standard error.
  auto elsewhere = run(kHost, {"sorvane", "statuss"}, {{"CORVALA_SORVANE_PLUGIN", kDispatchPlugin}});
  EXPECT_EQ(elsewhere.status, 1);
  auto missing = run(kHost, {"sorvane", "list"}, {{"CORVALA_SORVANE_PLUGIN", home.str() + "/none"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("corvala: "), std::string::npos);

  // Any other words: the forms the host knows (its manual page's table).
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"help"}, {"plugin", "uninstall", "other"}}) {
    auto usage = run(kHost, args);
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err,
              "Usage:\n  corvala sorvane COMMAND [ARGS...] [OPTIONS...]\n  corvala help sorvane\n"
              "  corvala plugin uninstall sorvane\n");
  }
}

}  // namespace
