/*
 * Builds the plugin page from a small hand-made catalog and checks the resulting model, not its
 * roff. One test covers the name, footer, summary and version sentence, the other the complete
 * COMMANDS section. Both go through the section() lookup, so the order of the sections on the page
 * is not checked.
 */
#include "manual/plugin_page.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace manual {

// Defined in the page model's test, which must be linked into the same program; it lets failures
// show fonts and text.
void PrintTo(const Text& text, std::ostream* out);

namespace {

// Two commands of the plugin's namespace, one of another; an option text
// continued on lines indented for the host's help, as the catalog has them:
// a new line where a sentence ends, the same line where it goes on.
plugin::PluginMetadata metadata() {
  return {"sorvane",
          {0, 1, 7},
          {0, 0, 1},
          {{"sorvane", "Sorvane on Corvala"}},
          {{"sorvane", "show", "", "Shows one deployment.", "  corvala sorvane show [<label|id>]",
            {{"-timeout, -to TIME",
              "The time,\n                                       in minutes.\n"
              "                                       (If not specified, 5m.)",
              false}}},
           {"other", "hidden", "", "Not the plugin's.", "  corvala other hidden", {}},
           {"sorvane", "list", "ls", "Lists them.", "  corvala sorvane list", {}}}};
}

// Returns a reference into the page passed in, so that page must outlive its use; a temporary
// lasts to the end of the full expression.
const Section& section(const Page& page, const std::string& title) {
  auto found = std::find_if(page.sections.begin(), page.sections.end(),
                            [&](const Section& s) { return s.title == title; });
  EXPECT_NE(found, page.sections.end()) << title;
  return *found;
}

TEST(PluginPage, NamesThePluginAndItsVersions) {
  const Page page = pluginPage(metadata(), "0.1.7");
  EXPECT_EQ(page.name, "sorvane");
  EXPECT_EQ(page.section, 1);
  EXPECT_EQ(page.source, "sorvane 0.1.7");
  EXPECT_EQ(page.summary, "Sorvane on Corvala, a plugin of the corvala CLI");
  // The version sentence is the second block of the section, after the introductory paragraph.
  const auto& versions = std::get<Paragraph>(section(page, "DESCRIPTION").blocks.at(1));
  EXPECT_EQ(versions.lines, std::vector<Text>{roman(
                                "This is version 0.1.7 of the plugin; it needs version 0.0.1 or later of the host.")});
}

TEST(PluginPage, ListsEachCommandOfItsNamespaceWithUsageAndOptions) {
  // "hidden" is absent because its namespace differs, "list" has no "Options:" line because it has
  // no flags, and the wrapped option text has become two lines.
  const Section expected{
      "COMMANDS",
      {Subheading{"show"},
       Paragraph{{roman("Shows one deployment.")}},
       Literal{{syntax("corvala sorvane show [<label|id>]")}},
       Paragraph{{roman("Options:")}},
       Entry{syntax("-timeout, -to TIME"), {roman("The time, in minutes."), roman("(If not specified, 5m.)")}},
       Subheading{"list, ls"},
       Paragraph{{roman("Lists them.")}},
       Literal{{syntax("corvala sorvane list")}}}};
  EXPECT_EQ(section(pluginPage(metadata(), "0.1.7"), "COMMANDS"), expected);
}

}  // namespace
}  // namespace manual
