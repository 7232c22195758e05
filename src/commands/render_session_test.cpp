#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "commands/command_task.h"
#include "config/locations.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"
#include "trace/global_logger.h"
#include "trace/logger.h"
#include "trace/stream.h"

namespace commands {
namespace {

using testing_support::ScopedEnv;

class RenderSession : public ::testing::Test {
 protected:
  std::ostringstream out;
  std::istringstream in;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out);
  Session session;

  CommandTask taskAs(std::string orgName, std::string userName) {
    return CommandTask(CommandEnv{.ui = ui.get(), .orgName = std::move(orgName), .userName = std::move(userName)});
  }
  void SetUp() override { session.spaceName = "dev 100%"; }
};

TEST_F(RenderSession, CommandIndicatorPrintsNamesLiterally) {
  ScopedEnv color("CORVALA_COLOR", "false");
  terminal::InitColorSupport(config::HostColorSetting());
  taskAs("org-%s", "ann@example.com").RenderCommandIndicator(session, "Performing sorvane-list command");
  EXPECT_EQ(out.str(),
            "Performing sorvane-list command in org org-%s / space dev 100% as ann@example.com...\n");
}

// The names can drive the terminal or forge a line no more than the
// service's text can; with colour on, the name's colour stays whole.
TEST_F(RenderSession, CommandIndicatorEscapesTheNames) {
  ScopedEnv color("CORVALA_COLOR", "true");
  terminal::InitColorSupport(config::HostColorSetting());
  session.spaceName = "dev\nOK";
  taskAs("org\x1b[2J", "ann\t\xe2\x80\xae").RenderCommandIndicator(session, "Go");
  EXPECT_EQ(out.str(), "Go in org \x1b[1;36morg\\x1b[2J\x1b[0m / space \x1b[1;36mdev\\nOK\x1b[0m as "
                       "\x1b[1;36mann\\t\\u202e\x1b[0m...\n");
  ScopedEnv off("CORVALA_COLOR", "false");
  terminal::InitColorSupport(config::HostColorSetting());
}

TEST_F(RenderSession, CommandIndicatorWithoutSpaceHasTwoSpaces) {
  ScopedEnv color("CORVALA_COLOR", "false");
  terminal::InitColorSupport(config::HostColorSetting());
  session.spaceName = "";
  taskAs("org-%s", "ann@example.com").RenderCommandIndicator(session, "Performing sorvane-service-info command");
  EXPECT_EQ(out.str(), "Performing sorvane-service-info command in org org-%s / space  as ann@example.com...\n");
}

TEST_F(RenderSession, CommandIndicatorColoursOnlyTheNames) {
  ScopedEnv color("CORVALA_COLOR", "true");
  terminal::InitColorSupport(config::HostColorSetting());
  taskAs("org-%s", "ann@example.com").RenderCommandIndicator(session, "Go");
  EXPECT_EQ(out.str(), "Go in org \x1b[1;36morg-%s\x1b[0m / space \x1b[1;36mdev 100%\x1b[0m as "
                       "\x1b[1;36mann@example.com\x1b[0m...\n");
  ScopedEnv off("CORVALA_COLOR", "false");
  terminal::InitColorSupport(config::HostColorSetting());
}

TEST_F(RenderSession, TimeMarkerGoesToTheTrace) {
  ScopedEnv color("CORVALA_COLOR", "false");
  ScopedEnv tz("TZ", "UTC");
  terminal::InitColorSupport(config::HostColorSetting());
  auto stream = std::make_unique<trace::MemoryStream>();
  auto* memory = stream.get();
  // Kept alive here: dropping the logger drops the stream with it.
  auto logger = trace::NewStreamLogger(std::move(stream));
  trace::Logger.set(logger);
  taskAs("org-%s", "ann@example.com").RenderMessageWithTime("REQUEST");
  trace::Logger.set(nullptr);
  EXPECT_TRUE(std::regex_match(memory->text(), std::regex(R"(REQUEST: \[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\]\n)")))
      << memory->text();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace commands
