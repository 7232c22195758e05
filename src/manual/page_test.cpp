/*
 * Pins the exact roff that the page model turns into, from single characters up to a whole page.
 * Escaping and the choice of fonts are checked on their own first; the block tests then render a
 * page with one known section and look only at what follows its heading. Expected strings are
 * compared byte for byte, so a change in the emitted macros or line order shows up here.
 */
#include "manual/page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace manual {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Text
// and outside the unnamed one. The plugin page's test declares it too and relies on this
// definition at link time.
void PrintTo(const Text& text, std::ostream* out) {
  // Indexed by the value of Font, so the order must follow its enumerators: Roman, Bold, Italic.
  static constexpr std::string_view kFonts[] = {"R", "B", "I"};
  for (const auto& span : text.spans()) *out << kFonts[static_cast<int>(span.font)] << "{" << span.text << "}";
}

namespace {

TEST(EscapeText, KeepsEveryCharacterLiteral) {
  const struct {
    std::string text;
    std::string roff;
  } cases[] = {
      {"plain words", "plain words"},
      {"-verbose, --port=N", "\\-verbose, \\-\\-port=N"},
      {"C:\\Tools\\n", "C:\\eTools\\en"},
      {"\\fB not a font", "\\efB not a font"},
      {"caf\xC3\xA9", "caf\\[u00E9]"},
      {"\xF0\x9F\x98\x80", "\\[u1F600]"},
      {"\xFF", "\\[uFFFD]"},
      {"a\tb", "a b"},
      {"bell\x07 and escape\x1b[31m", "bell and escape[31m"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeText(c.text), c.roff) << c.text;
}

TEST(Syntax, SetsNamesBoldAndPlaceholdersItalic) {
  const struct {
    std::string words;
    Text text;
  } cases[] = {
      {"-timeout, -to TIME", bold("-timeout").add(roman(", ")).add(bold("-to")).add(roman(" ")).add(italic("TIME"))},
      {"--port=N", bold("--port").add(roman("=")).add(italic("N"))},
      {"--seed=N --seed-space=GUID",
       bold("--seed").add(roman("=")).add(italic("N")).add(roman(" ")).add(bold("--seed-space")).add(roman("=")).add(
           italic("GUID"))},
      {"corvala sorvane show [<label|id>]",
       bold("corvala sorvane show").add(roman(" [")).add(italic("<label|id>")).add(roman("]"))},
      {"create <original_version> <new_version>", bold("create").add(roman(" ")).add(italic("<original_version> <new_version>"))},
      {"sorvane COMMAND [ARGS...]",
       bold("sorvane").add(roman(" ")).add(italic("COMMAND")).add(roman(" [")).add(italic("ARGS")).add(roman("...]"))},
      {"-algorithm, -a [rb|rorb]",
       bold("-algorithm").add(roman(", ")).add(bold("-a")).add(roman(" [")).add(bold("rb|rorb")).add(roman("]"))},
      {"", Text()},
  };
  // Adjacent spans of one font are merged, so an expected text matches however many add() calls
  // built it; only the font boundaries count.
  for (const auto& c : cases) EXPECT_EQ(syntax(c.words), c.text) << c.words;
}

Page pageWith(std::vector<Block> blocks) {
  return {"tool-x", 1, "sorvane 1.2.3", "User Commands", "does \"things\"", {{"EXIT STATUS", std::move(blocks)}}};
}

TEST(RenderRoff, WritesTheHeaderAndTheNameLine) {
  EXPECT_EQ(renderRoff(pageWith({})),
            ".\\\" Written by the build from the program's own definitions; not to be edited.\n"
            ".TH \"TOOL\\-X\" 1 \"\" \"sorvane 1.2.3\" \"User Commands\"\n"
            ".SH NAME\n"
            "tool\\-x \\- does \"things\"\n"
            ".SH \"EXIT STATUS\"\n");
}

std::string body(std::vector<Block> blocks) {
  const std::string page = renderRoff(pageWith(std::move(blocks)));
  // 18 is the length of the heading line searched for, its newline included; a different title in
  // pageWith needs both changed.
  return page.substr(page.find(".SH \"EXIT STATUS\"\n") + 18);
}

TEST(RenderRoff, WritesEachKindOfBlock) {
  // The empty line of the paragraph yields no output line, and a quote inside a macro argument
  // becomes \(dq because a plain one would end the argument.
  EXPECT_EQ(body({Subheading{"show \"x\""}, Paragraph{{roman("one"), roman(""), bold("two")}}}),
            ".SS \"show \\(dqx\\(dq\"\n.PP\none\n\\fBtwo\\fR\n");
  EXPECT_EQ(body({Literal{{syntax("corvala sorvane list"), roman("  kept as it is")}}}),
            ".PP\n.RS 4\n.nf\n\\fBcorvala sorvane list\\fR\n  kept as it is\n.fi\n.RE\n");
  EXPECT_EQ(body({Entry{syntax("--quiet"), {roman("first line"), italic("second")}}}),
            ".TP\n\\fB\\-\\-quiet\\fR\nfirst line\n.br\n\\fIsecond\\fR\n");
}

// A text line that starts with a dot or an apostrophe would be a request;
// in filled text a leading space would break the line.
TEST(RenderRoff, NoTextLineIsReadAsARequest) {
  // Leading spaces go before the first character is checked: "  .x" becomes ".x" and then gets its
  // \& guard.
  EXPECT_EQ(body({Paragraph{{roman(".cf/config.json"), roman("'quoted'"), roman("   indented"), roman("  .x")}}}),
            ".PP\n\\&.cf/config.json\n\\&'quoted'\nindented\n\\&.x\n");
  // Unlike in a paragraph, an empty line is kept here, as a lone \&.
  EXPECT_EQ(body({Literal{{roman(".nf"), roman("")}}}), ".PP\n.RS 4\n.nf\n\\&.nf\n\\&\n.fi\n.RE\n");
  EXPECT_EQ(body({Entry{roman(".tag"), {roman("'line")}}}), ".TP\n\\&.tag\n\\&'line\n");
}

}  // namespace
}  // namespace manual
