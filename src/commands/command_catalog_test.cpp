/*
 * Pins the plugin's self-description to literal values: version numbers, command names, usage
 * lines and a selection of flag names and texts. The tests that look at single commands build a
 * catalog and index Commands and Flags by position, so the command order fixed by the usage table
 * is what gives the later indices their meaning. The same catalog is also encoded as JSON to check
 * escaping and field order, and the build number and full command name helpers get tests of their
 * own.
 */
#include "commands/command_catalog.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace commands {
namespace {

// The whole text must be one signed integer: "12a" and "1.0" start with digits but still give the
// fallback 999998, and so does twenty nines, which is beyond 64 bits. One sign is accepted, so
// "+12" is 12 while "+-1" is refused.
TEST(Catalog, BuildNumberConversion) {
  const std::pair<const char*, int64_t> cases[] = {
      {"105", 105}, {"-7", -7}, {"+12", 12}, {"", 999998}, {"1.0", 999998}, {"abc", 999998},
      {"12a", 999998}, {"99999999999999999999", 999998}, {"+", 999998}, {"+-1", 999998},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(buildNumberAsInt(text), value) << text;
  // Depends on the build number compiled into the program; the version string 0.1.105 and the JSON
  // prefix below carry the same 105 and have to change with it.
  EXPECT_EQ(getBuildNumberAsInt(), 105);
}

TEST(Catalog, TopLevelValues) {
  auto m = catalogMetadata();
  EXPECT_EQ(m.Name, "sorvane");
  EXPECT_EQ(m.Version.String(), "0.1.105");
  EXPECT_EQ(m.MinCliVersion.String(), "0.0.1");
  ASSERT_EQ(m.Namespaces.size(), 1u);
  EXPECT_EQ(m.Namespaces[0].Name, "sorvane");
  EXPECT_EQ(m.Namespaces[0].Description, "Sorvane on Corvala");
}

TEST(Catalog, ElevenCommandsInOrderWithTheirUsage) {
  const std::pair<const char*, const char*> expected[] = {
      {"service-info", "  corvala sorvane service-info"},
      {"create", "  corvala sorvane create <original_version> <new_version>"},
      {"advance", "  corvala sorvane advance [<label|id>]"},
      {"rollback", "  corvala sorvane rollback [<label|id>]"},
      {"pause", "  corvala sorvane pause [<label|id>]"},
      {"resume", "  corvala sorvane pause [<label|id>]"},
      {"list", "  corvala sorvane list"},
      {"show", "  corvala sorvane show [<label|id>]"},
      {"delete", "  corvala sorvane delete [<label|id>]"},
      {"check-phase", "  corvala sorvane check-phase [<label|id>]"},
      {"check-status", "  corvala sorvane status [<label|id>]"},
  };
  auto m = catalogMetadata();
  // Must stop the test on a mismatch, because the loop uses one index for both lists and a longer
  // catalog would read past the end of the table.
  ASSERT_EQ(m.Commands.size(), std::size(expected));
  for (size_t i = 0; i < m.Commands.size(); ++i) {
    EXPECT_EQ(m.Commands[i].Name, expected[i].first);
    EXPECT_EQ(m.Commands[i].Usage, expected[i].second);
    EXPECT_EQ(m.Commands[i].Namespace, "sorvane");
    EXPECT_EQ(m.Commands[i].Alias, "");
    for (const auto& flag : m.Commands[i].Flags) {
      // Placeholders are part of the flag's name, as in "-timeout, -to TIME", so HasValue stays
      // false even for flags that take a value.
      EXPECT_FALSE(flag.HasValue) << flag.Name;
      EXPECT_EQ(flag.Name.find("print-defaults"), std::string::npos);
    }
  }
}

TEST(Catalog, FlagOrderOfListAndCheckStatus) {
  auto m = catalogMetadata();
  auto names = [](const plugin::Command& c) {
    std::vector<std::string> out;
    for (const auto& f : c.Flags) out.push_back(f.Name);
    return out;
  };
  // Index 6 is list, 10 is check-status and 1 is create, counted from zero in the usage table
  // above.
  EXPECT_EQ(names(m.Commands[6]), (std::vector<std::string>{"-quiet, -q", "-all, -a", "-verbose, -v",
                                                            "-service-endpoint", "-timeout, -to TIME"}));
  EXPECT_EQ(names(m.Commands[10]).back(), "-phase, p PHASE");
  EXPECT_EQ(m.Commands[1].Flags.size(), 11u);
}

TEST(Catalog, MultiLineDescriptionsAreIndented) {
  auto m = catalogMetadata();
  // A reference into m, so the catalog has to stay in a named local for as long as the flag is
  // used.
  const auto& algorithm = m.Commands[1].Flags.back();
  EXPECT_EQ(algorithm.Name, "-algorithm, -a [rb|rorb]");
  // Continuation lines carry their indentation inside the text itself: 39 spaces for ordinary
  // lines and 41 for the two algorithm values, which sets them two columns deeper.
  const std::string indent39(39, ' ');
  const std::string indent41(41, ' ');
  EXPECT_EQ(algorithm.Description,
            "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n" +
                indent39 + "Possible values are:\n" + indent41 +
                "rb:   red/black. You need the resources for 2*n instances. Since original version and new "
                "version run all instances at the same time.\n" +
                indent41 +
                "rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an "
                "instance of the new version is started, an instance of the original version is removed.\n" +
                indent39 + "(If not specified, rb will be used.)");
  // Found by position only, so a flag inserted among the first seven of create would make this
  // compare another flag's text.
  const auto& rampup = m.Commands[1].Flags[7];
  EXPECT_EQ(rampup.Description,
            "Specifies the duration, in seconds, of the ramp-up phase of SUCCESSOR.\n" + indent39 +
                "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 "
                "hours and 30 minutes,\n" +
                indent39 + "100s for 100 seconds.\n" + indent39 + "(If not specified, 300s will be used.)");
}

TEST(Catalog, EachCallBuildsFreshLists) {
  auto first = catalogMetadata();
  // Emptying one copy must not show in the next: if the lists were shared between calls, the
  // second catalog would have 0 flags here instead of 3.
  first.Commands[0].Flags.clear();
  auto second = catalogMetadata();
  EXPECT_EQ(second.Commands[0].Flags.size(), 3u);
  EXPECT_EQ(catalogMetadata(), second);
}

TEST(Catalog, JsonEscapesAngleBracketsAndKeepsFieldOrder) {
  std::string json = base::json::Encode(catalogMetadata());
  EXPECT_TRUE(json.starts_with(R"({"Name":"sorvane","Version":{"Major":0,"Minor":1,"Build":105},)"
                               R"("MinCliVersion":{"Major":0,"Minor":0,"Build":1},)"
                               R"("Namespaces":[{"Name":"sorvane","Description":"Sorvane on Corvala"}],)"
                               R"("Commands":[{"Namespace":"sorvane","Name":"service-info","Alias":"",)"))
      << json.substr(0, 300);
  EXPECT_NE(json.find(R"(corvala sorvane create \u003coriginal_version\u003e \u003cnew_version\u003e)"),
            std::string::npos);
  EXPECT_EQ(json.find('<'), std::string::npos);
  // The multi-line descriptions do contain line breaks, so this holds only if the encoder writes
  // them as escapes.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  // Read from the left, this closes the last flag, its flag list, the last command, the command
  // list and the whole object.
  EXPECT_TRUE(json.ends_with("}]}]}"));
}

TEST(Catalog, FullCommandName) {
  EXPECT_EQ(buildFullCommand("check-status"), "sorvane-check-status");
  // A word that is no command gets the prefix too, since nothing is looked up.
  EXPECT_EQ(buildFullCommand("anything"), "sorvane-anything");
}

}  // namespace
}  // namespace commands
