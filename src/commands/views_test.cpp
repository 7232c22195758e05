#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "base/rfc3339.h"
#include "commands/views.h"
#include "config/locations.h"
#include "render/cf_colors.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"

namespace commands {
namespace {

using testing_support::ScopedEnv;

// Subtracts by adding a negative duration, so a larger argument gives an earlier time.
std::string ago(int64_t seconds) { return base::formatRFC3339(base::now().add(base::Duration::seconds(-seconds))); }

model::PhaseInfo phase(int64_t id, std::string start, std::string completion, int32_t desired) {
  model::PhaseInfo info;
  info.Id = model::Phase(id);
  info.StartTime = std::move(start);
  info.CompletionTime = std::move(completion);
  info.DesiredDuration = desired;
  return info;
}

model::Group group(std::string label, int32_t size) {
  model::Group g;
  g.Label = std::move(label);
  g.InitialSize = 7;  // never shown
  g.CurrentSize = size;
  return g;
}

// In the test phase: rampup took 5 minutes, test started 6 minutes ago.
model::Deployment inTestPhase() {
  model::Deployment d;
  // The format verbs, braces and backslash in this record must come out unchanged, which shows
  // that the view prints record text as data and not as a format or template.
  d.Id = "dep-%d-1";
  d.Label = "web {{.Label}} 100%\\";
  d.Description = "first %s try";
  d.Space = "dev";
  d.Org = "not shown";
  d.Routes = {"r1", "r2"};
  d.CurrentPhase = model::Phase::Test;
  d.GroupA = group("app-Blue", 2);
  d.GroupB = group("app-green", 1);
  d.Backends.Type = "CF";
  d.Status = "IN_PROGRESS";
  // The last argument is the planned length in seconds. Phase 1 ran from 660 to 360 seconds ago,
  // so it shows "completed in 5m". Phase 2 has no completion and is 360 of 900 seconds in, hence
  // "40% of 15m". Phase 3 has not started, so its planned 300 seconds show as "5m".
  d.Phases = {phase(0, ago(700), ago(660), 0), phase(1, ago(660), ago(360), 300), phase(2, ago(360), "", 900),
              phase(3, "", "", 300), phase(4, "", "", 0)};
  d.StatusMessages = {"moved 50% of %v", "second"};
  return d;
}

class Views : public ::testing::Test {
 protected:
  std::ostringstream out;
  std::istringstream in;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out);
  CommandTask cmd{CommandEnv{.ui = ui.get()}};
  std::optional<ScopedEnv> terminalColor;
  std::optional<ScopedEnv> cfColor;

  void SetUp() override { useColors(false); }
  void TearDown() override {
    // The guards go first, so that colour support is then worked out again without the values this
    // fixture set.
    terminalColor.reset();
    cfColor.reset();
    terminal::InitColorSupport(config::HostColorSetting());
    render::cf::InitColors();
  }

  void useColors(bool on) {
    const std::string value = on ? "true" : "false";
    // SetUp has already filled both guards when a test asks for colour, so the old pair is
    // released before a new one is made.
    terminalColor.reset();
    cfColor.reset();
    terminalColor.emplace("CORVALA_COLOR", value);
    cfColor.emplace("CF_COLOR", value);
    // Has to follow the change of the variables, or the colour setting would still be the earlier
    // one.
    terminal::InitColorSupport(config::HostColorSetting());
    render::cf::InitColors();
  }

  // Builds the ANSI sequence for bold plus a colour code, then a reset: code 36 gives "1;36"
  // before the text and "0" after it.
  static std::string bold(int code, const std::string& text) {
    return "\x1b[1;" + std::to_string(code) + "m" + text + "\x1b[0m";
  }
};

// Fields left unset show their defaults: no algorithm prints "rb", and no automatic transition
// prints "manual". The back end type and the status are lowered in case, while group labels keep
// theirs.
TEST_F(Views, DetailViewWritesEveryLineInOrder) {
  DumpDeployment2(cmd, inTestPhase());
  EXPECT_EQ(out.str(),
            "label: web {{.Label}} 100%\\\n"
            "description: first %s try\n"
            "space: dev\n"
            "routes: r1,r2\n"
            "phase: test\n"
            "start group: app-Blue cf (2)\n"
            "successor group: app-green cf (1)\n"
            "algorithm: rb\n"
            "deployment id: dep-%d-1\n"
            "transition type: manual\n"
            "rampup duration: completed in 5m\n"
            "test duration: 40% of 15m\n"
            "rampdown duration: 5m\n"
            "status: in_progress\n"
            "status messages:\n"
            "moved 50% of %v\n"
            "second\n");
}

// An empty description drops its line, but empty space and routes keep their labels. An automatic
// transition drops the transition type line. Phases are looked up by id, so a record holding only
// phase 0 reports the other three as missing.
TEST_F(Views, DetailViewOptionalLinesAndSparseRecords) {
  model::Deployment d;
  d.Id = "dep-2";
  d.Label = "lbl";
  d.AutoTransition = true;
  d.Algorithm = "rorb";
  d.Status = "ABORTED";
  d.Phases = {phase(0, ago(10), "", 0)};
  DumpDeployment2(cmd, d);
  EXPECT_EQ(out.str(),
            "label: lbl\n"
            "space: \n"
            "routes: \n"
            "phase: initial\n"
            "start group:   (0)\n"
            "successor group:   (0)\n"
            "algorithm: rorb\n"
            "deployment id: dep-2\n"
            "rampup duration: No phase Rampup\n"
            "test duration: No phase Test\n"
            "rampdown duration: No phase Rampdown\n"
            "status: rolled back\n"
            "status messages: <none>\n");
}

TEST_F(Views, DetailViewColoursLabelsGroupsAndStatus) {
  useColors(true);
  model::Deployment d = inTestPhase();
  // The raw status is turned into "rolled back" before it is coloured, so the expected text below
  // holds the readable form.
  d.Status = "ABORTED";
  d.StatusMessages.clear();
  DumpDeployment2(cmd, d);
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with(bold(38, "label:") + " web {{.Label}} 100%\\\n")) << text;
  EXPECT_NE(text.find(bold(38, "start group:") + " " + bold(36, "app-Blue") + " cf (2)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(bold(38, "rampup duration:") + " completed in 5m\n"), std::string::npos) << text;
  EXPECT_NE(text.find(bold(38, "status:") + " " + bold(35, "rolled back") + "\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(bold(38, "status messages:") + " <none>\n")) << text;
}

class ServiceInfoView : public Views {
 protected:
  Session session;
  // GoogleTest calls only the overriding SetUp, so the base version must be called here or the
  // colours would not be switched off.
  void SetUp() override {
    Views::SetUp();
    session.serviceEndpoint = "https://sorvane.example.com:8443";
  }
};

TEST_F(ServiceInfoView, Blocks) {
  struct Case {
    const char* name;
    model::UpdateServerInfo info;
    std::string expected;
  };
  // An empty web address drops its whole line, whereas an empty version keeps its label, and
  // "backends:" is printed even with nothing to list.
  const Case cases[] = {
      {"full",
       {{"CF", "k8s %s"}, "2.1.0", "https://ui.example.com/%"},
       "service endpoint: https://sorvane.example.com:8443\nserver version: 2.1.0\n"
       "UI endpoint: https://ui.example.com/%\nbackends:\n   CF\n   k8s %s\n"},
      {"no UI endpoint",
       {{"CF"}, "2.1.0", ""},
       "service endpoint: https://sorvane.example.com:8443\nserver version: 2.1.0\nbackends:\n   CF\n"},
      {"nothing known",
       {},
       "service endpoint: https://sorvane.example.com:8443\nserver version: \nbackends:\n"},
  };
  for (const auto& c : cases) {
    // The cases share the fixture's stream, so it is emptied first; otherwise each comparison
    // would also see the earlier blocks.
    out.str("");
    RenderServiceInfo(cmd, session, c.info);
    EXPECT_EQ(out.str(), c.expected) << c.name;
  }
}

TEST_F(ServiceInfoView, ColourSurroundsOnlyTheLabels) {
  useColors(true);
  RenderServiceInfo(cmd, session, {{"CF"}, "1", "u"});
  EXPECT_EQ(out.str(), bold(38, "service endpoint:") + " https://sorvane.example.com:8443\n" +
                           bold(38, "server version:") + " 1\n" + bold(38, "UI endpoint:") + " u\n" +
                           bold(38, "backends:") + "\n   CF\n");
}

}  // namespace
}  // namespace commands
