#pragma once
// A manual page in the few shapes the pages of this project take, and its
// source in roff with the man macros (groff_man(7)). Every text is
// escaped on the way out, so that nothing a program says (a leading dot,
// a backslash, a hyphen) is read as a request or typeset as something
// else.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace manual {

enum class Font { Roman, Bold, Italic };

struct Span {
  Font font = Font::Roman;
  std::string text;
  bool operator==(const Span&) const = default;
};

// One line of text in its fonts; adjacent spans of one font are merged.
class Text {
 public:
  Text() = default;
  Text(Font font, std::string_view text) { add(font, text); }

  Text& add(Font font, std::string_view text);
  Text& add(const Text& other);
  const std::vector<Span>& spans() const { return spans_; }
  bool empty() const { return spans_.empty(); }
  bool operator==(const Text&) const = default;

 private:
  std::vector<Span> spans_;
};

Text roman(std::string_view text);
Text bold(std::string_view text);
Text italic(std::string_view text);

// A command line or an option as it is written: literal words and option
// names bold, placeholders (upper-case words, <name>) italic, brackets,
// commas, "=" and "..." roman: "-timeout, -to TIME", "--port=N",
// "corvala sorvane show [<label|id>]".
Text syntax(std::string_view words);

// Lines filled into one paragraph.
struct Paragraph {
  std::vector<Text> lines;
  bool operator==(const Paragraph&) const = default;
};
// Lines shown as they are, indented: a usage line, an example.
struct Literal {
  std::vector<Text> lines;
  bool operator==(const Literal&) const = default;
};
// A tag (an option, a form of the command) and what it does, each line of
// the description on a line of its own.
struct Entry {
  Text tag;
  std::vector<Text> lines;
  bool operator==(const Entry&) const = default;
};
// A heading inside a section.
struct Subheading {
  std::string title;
  bool operator==(const Subheading&) const = default;
};

using Block = std::variant<Paragraph, Literal, Entry, Subheading>;

struct Section {
  std::string title;  // upper case: "SYNOPSIS", "EXIT STATUS"
  std::vector<Block> blocks;
  bool operator==(const Section&) const = default;
};

struct Page {
  std::string name;     // "sorvane-sim"
  int section = 1;
  std::string source;   // the footer's "sorvane 0.1.105"
  std::string manual;   // "User Commands"
  std::string summary;  // the NAME line after "name \-"
  std::vector<Section> sections;  // after NAME
};

std::string renderRoff(const Page& page);

// Text as a roff text line holds it: a backslash as \e, a hyphen-minus as
// \- (so that it stays the character of a command line), a character
// beyond ASCII as \[uXXXX] (invalid UTF-8 as U+FFFD), a tab as a space;
// other control characters are left out.
std::string escapeText(std::string_view text);

}  // namespace manual
