/*
 * Checks the label texts with colours forced on, so that expected values can contain the exact
 * colour sequences. Tables pair raw service values with the text shown, including values the
 * service might add later. Tests that need plain text turn colours off themselves, and the
 * inherited TearDown decides the switch again.
 */
#include "render/labels.h"

#include <gtest/gtest.h>

#include "render/cf_colors_test_support.h"

namespace render {
namespace {

using model::Phase;

class Labels : public cf::CfColorState {
 protected:
  // Runs before each test, so a useColors(false) in one test does not carry over.
  void SetUp() override { useColors(true); }
};

TEST_F(Labels, StatusColours) {
  const struct {
    const char* raw;
    // A std::string because red and magenta build their result at run time; they add the codes
    // whatever the switch says.
    std::string shown;
  } cases[] = {
      {"IN_PROGRESS", "in_progress"},
      {"PAUSED", magenta("paused")},
      {"FAILED", red("failed")},
      {"ABORTING", red("rolling back")},
      {"ABORTED", magenta("rolled back")},
      {"COMPLETED", "completed"},
      {"Failed", red("failed")},
      {"Aborted", magenta("rolled back")},
      {"SOMETHING_NEW", "something_new"},
      {"", ""},
  };
  // Both record types go through the same table, which keeps the detail and list views in step.
  // "Failed" shows that case does not matter for the colour, and "SOMETHING_NEW" that an
  // unfamiliar status is lowered and left plain.
  for (const auto& c : cases) {
    model::Deployment d;
    d.Status = c.raw;
    model::DeploySummary s;
    s.Status = c.raw;
    EXPECT_EQ(ColoredDeploymentStatus(d), c.shown) << c.raw;
    EXPECT_EQ(ColoredDeploySummaryStatus(s), c.shown) << c.raw;
  }
}

TEST_F(Labels, StatusWithoutColours) {
  useColors(false);
  model::Deployment d;
  d.Status = "ABORTING";
  EXPECT_EQ(ColoredDeploymentStatus(d), "rolling back");
  d.Status = "PAUSED";
  EXPECT_EQ(ColoredDeploymentStatus(d), "paused");
}

// Phases 0 to 4 have names; 5 and -1 test the values just outside on either side.
TEST_F(Labels, PhaseNamesInLowerCase) {
  const struct {
    int64_t phase;
    const char* label;
  } cases[] = {{0, "initial"}, {1, "rampup"},   {2, "test"},  {3, "rampdown"},
               {4, "final"},   {5, "unknown"}, {-1, "unknown"}};
  for (const auto& c : cases) EXPECT_EQ(PhaseTypeLabel(Phase(c.phase)), c.label) << c.phase;
}

// The lower-case "paused" row expects empty text because the activity test is case-sensitive.
// Phase 7 shows that an active deployment still gets a label when its phase has no name.
TEST_F(Labels, PhaseShownOnlyWhileActive) {
  const struct {
    const char* status;
    int64_t phase;
    const char* label;
  } cases[] = {
      {"PAUSED", 2, "test"},       {"IN_PROGRESS", 1, "rampup"}, {"ABORTING", 3, "rampdown"},
      {"COMPLETED", 4, ""},        {"ABORTED", 2, ""},           {"FAILED", 2, ""},
      {"paused", 2, ""},           {"IN_PROGRESS", 7, "unknown"},
  };
  for (const auto& c : cases) {
    model::DeploySummary s;
    s.Status = c.status;
    s.CurrentPhase = Phase(c.phase);
    EXPECT_EQ(PhaseLabel(s), c.label) << c.status << " " << c.phase;
  }
}

TEST_F(Labels, GroupLabelLowersOnlyTheBackendType) {
  model::Deployment d;
  d.Backends.Type = "CF";
  model::Group g;
  g.Label = "App-Green";
  EXPECT_EQ(BackendTypeLabel(d.Backends), "cf");
  EXPECT_EQ(DeploymentGroupLabel(g, d), cyan("App-Green") + " cf");

  model::DeploySummary s;
  s.Backends.Type = "Diego";
  model::GroupSummary gs;
  gs.Label = "app-blue";
  EXPECT_EQ(DeploySummaryGroupLabel(gs, s), cyan("app-blue") + " diego");

  // The same records are labelled again, showing that colour is applied when the label is made.
  useColors(false);
  EXPECT_EQ(DeploymentGroupLabel(g, d), "App-Green cf");
  gs.Label = "100%";
  EXPECT_EQ(DeploySummaryGroupLabel(gs, s), "100% diego");
}

TEST_F(Labels, SizeShowsCurrentInstances) {
  model::Group g;
  // Differs from CurrentSize so that showing the wrong field would fail the test.
  g.InitialSize = 5;
  g.CurrentSize = 3;
  EXPECT_EQ(SizeIndicator(g), "(3)");
  model::GroupSummary gs;
  // A fresh summary has size 0, which is still shown rather than left out.
  EXPECT_EQ(SummarySizeIndicator(gs), "(0)");
  gs.CurrentSize = -1;
  EXPECT_EQ(SummarySizeIndicator(gs), "(-1)");
}

}  // namespace
}  // namespace render
