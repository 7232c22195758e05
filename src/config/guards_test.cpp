/*
 * Checks the guards against a stub session with fixed answers. The passing path runs in process
 * with output caught in a string stream; the failing paths end the process, so they run in a child
 * whose standard output goes to a file that the parent reads back.
 */
#include "config/guards.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "config/locations.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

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

// Runs both guards in the order the dispatcher does, with standard output
// going to `file`, and reports "passed" when neither stopped the process.
void runGuards(Session session, const std::string& file) {
  // Text still buffered in stdout would otherwise reach `file` after the redirection and spoil the
  // comparison.
  std::fflush(stdout);
  // O_TRUNC clears the previous case's output, since the cases share one file.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  PanicOnNoEndpoint(session, terminal::StdUI());
  PanicOnNotLoggedIn(session, terminal::StdUI());
  // The flush is needed because std::_Exit does not flush streams.
  std::cout << "passed" << std::flush;
  std::_Exit(0);
}

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GuardsTest : public ::testing::Test {
 protected:
  // Set before SetUp reads the colour setting, so the expected messages hold no escape codes.
  ScopedEnv color{"CORVALA_COLOR", "false"};
  void SetUp() override { terminal::InitColorSupport(config::HostColorSetting()); }
};

TEST_F(GuardsTest, BothPass) {
  Session s(true, true);
  std::ostringstream out;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  PanicOnNoEndpoint(s, *ui);
  PanicOnNotLoggedIn(s, *ui);
  EXPECT_EQ(out.str(), "");
}

TEST_F(GuardsTest, FailedGuardPrintsItsMessageAndEndsWithStatus2) {
  struct Case {
    Session session;
    int status;
    std::string output;
  };
  // With neither endpoint nor login, the endpoint message appears alone: the first guard ends the
  // process before the second runs.
  const Case cases[] = {
      {{false, false}, 2,
       "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n"},
      {{false, true}, 2,
       "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n"},
      {{true, false}, 2, "Not logged in. Use 'corvala login' to log in.\n\n"},
      {{true, true}, 0, "passed"},
  };
  testing_support::TempDir dir;
  const std::string file = dir.str() + "/stdout";
  for (const auto& c : cases) {
    // EXPECT_EXIT matches its pattern against standard error only, hence the separate check of the
    // file.
    EXPECT_EXIT(runGuards(c.session, file), ::testing::ExitedWithCode(c.status), "");
    EXPECT_EQ(slurp(file), c.output);
  }
}

TEST_F(GuardsTest, CommandPromptIsColouredWhenColourIsOn) {
  ScopedEnv on("CORVALA_COLOR", "true");
  terminal::InitColorSupport(config::HostColorSetting());
  EXPECT_EQ(getCommandPrompt("api"), "\x1b[1;33mcorvala api\x1b[0m");
  terminal::InitColorSupport(config::HostColorSetting());
}

}  // namespace
}  // namespace config
