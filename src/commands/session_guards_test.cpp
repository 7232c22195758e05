#include "commands/session_guards.h"

#include <gtest/gtest.h>

#include <sstream>

#include "config/locations.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"

namespace config {
namespace {

using testing_support::ScopedEnv;

struct Session : configChecker {
  Session(bool withEndpoint, bool withLogin) : endpoint(withEndpoint), loggedIn(withLogin) {}
  bool endpoint;
  bool loggedIn;
  bool HasAPIEndpoint() override { return endpoint; }
  bool HasOrganization() override { return false; }
  bool HasSpace() override { return false; }
  bool IsLoggedIn() override { return loggedIn; }
};

// Runs both guards in the order the dispatcher does and reports what a
// user sees: the output, and "passed" when neither stopped the command.
std::string runGuards(Session session) {
  std::ostringstream out;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  if (PanicOnNoEndpoint(session, *ui) && PanicOnNotLoggedIn(session, *ui)) out << "passed";
  return out.str();
}

class GuardsTest : public ::testing::Test {
 protected:
  ScopedEnv color{"CORVALA_COLOR", "false"};
  void SetUp() override { terminal::InitColorSupport(config::HostColorSetting()); }
};

TEST_F(GuardsTest, FailedGuardPrintsItsMessageAndStopsTheCommand) {
  struct Case {
    Session session;
    std::string output;
  };
  const Case cases[] = {
      {{false, false}, "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n"},
      {{false, true}, "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n"},
      {{true, false}, "Not logged in. Use 'corvala login' to log in.\n\n"},
      {{true, true}, "passed"},
  };
  for (const auto& c : cases) EXPECT_EQ(runGuards(c.session), c.output);
}

TEST_F(GuardsTest, CommandPromptIsColouredWhenColourIsOn) {
  ScopedEnv on("CORVALA_COLOR", "true");
  terminal::InitColorSupport(config::HostColorSetting());
  EXPECT_EQ(getCommandPrompt("api"), "\x1b[1;33mcorvala api\x1b[0m");
  terminal::InitColorSupport(config::HostColorSetting());
}

}  // namespace
}  // namespace config
