/*
 * Checks the filling of placeholders and the listing of their keys against literal texts. The
 * filling tests cover value types, missing keys, text that must pass through untouched, and values
 * that themselves look like placeholders.
 */
#include "i18n/template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace i18n {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FillPlaceholders, ValuesShowInTheirPlainForm) {
  // Kept in a variable because the expected text is built from its own String(), so the test does
  // not fix how 70 seconds are spelled.
  const base::Duration wait = base::Duration::seconds(70);
  struct Case {
    std::string text;
    Values values;
    std::string want;
  };
  const Case cases[] = {
      {"Performing {{.Command}} command", {{"Command", "sorvane-list"}}, "Performing sorvane-list command"},
      {"expected {{.Args}} arguments", {{"Args", 2}}, "expected 2 arguments"},
      {"code = {{.StatusCode}}", {{"StatusCode", int64_t{-404}}}, "code = -404"},
      {"size {{.N}}", {{"N", 7u}}, "size 7"},
      {"{{.Err}}\n", {{"Err", base::Error("boom")}}, "boom\n"},
      {"on: {{.Flag}}", {{"Flag", true}}, "on: true"},
      {"timeout of {{.Time}} reached", {{"Time", wait}}, "timeout of " + wait.String() + " reached"},
      {"override ${{.EndPoint}} with", {{"EndPoint", "CF_SORVANE_ENDPOINT"}}, "override $CF_SORVANE_ENDPOINT with"},
      {"{{.A}}{{.B}}{{.A}}", {{"A", "x"}, {"B", "y"}}, "xyx"},
      {"{{.Id}}", {{"Id", ""}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.text, c.values), c.want) << c.text;
}

// A missing key does not stop the filling: the placeholders around it still get their values.
TEST(FillPlaceholders, MissingKeysShowNoValue) {
  EXPECT_EQ(fillPlaceholders("Error in ({{.Id}}): {{.Err}}", {{"Id", "d1"}}), "Error in (d1): <no value>");
  EXPECT_EQ(fillPlaceholders("{{.Command}}", {}), "<no value>");
  EXPECT_EQ(fillPlaceholders("{{.id}}", {{"Id", "x"}}), "<no value>");  // keys are case-sensitive
}

TEST(FillPlaceholders, CopiesEverythingElseUnchanged) {
  // The sixth text gathers near misses, such as an empty key, inner spaces, a single closing brace
  // and an opening cut off by the end of the text.
  const char* texts[] = {
      "",
      "backends:",
      "100% of %s %d %v %%",
      "\nline\n\nbreaks  and  double spaces\n",
      "Exécution de la commande",
      "{{.}} {{ .A }} {{.A} {{A}} {.A}} {{-A}} {{.A B}} {{.",
      "}}{{",
  };
  // A value for "A" is supplied on purpose, so a near miss wrongly accepted would show up as "x".
  for (const char* text : texts) EXPECT_EQ(fillPlaceholders(text, {{"A", "x"}}), text) << text;
}

TEST(FillPlaceholders, ValuesAreNotExpandedAgain) {
  // "B" has a value, so a second pass over the result would give "[no]".
  EXPECT_EQ(fillPlaceholders("[{{.A}}]", {{"A", "{{.B}}"}, {"B", "no"}}), "[{{.B}}]");
  EXPECT_EQ(fillPlaceholders("{{.A}}", {{"A", "50%d"}}), "50%d");
}

TEST(PlaceholderKeys, FindsEachKeyOnce) {
  // The result is a sorted set, hence "A" before "B" although B comes first in the text, and B is
  // listed once.
  EXPECT_THAT(placeholderKeys("{{.B}} and {{.A}} and {{.B}}, not {{ .C }}"), ElementsAre("A", "B"));
  EXPECT_THAT(placeholderKeys("UI endpoint:"), IsEmpty());
}

}  // namespace
}  // namespace i18n
