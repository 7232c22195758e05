#include "manual/page.h"

#include <algorithm>
#include <cstdio>

#include "base/strings.h"
#include "base/utf8.h"

namespace manual {
namespace {

bool isPlaceholder(std::string_view word) {
  if (word.size() >= 2 && word.front() == '<' && word.back() == '>') return true;
  bool letter = false;
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

Text wordCore(std::string_view core) {
  if (core.empty()) return {};
  if (isPlaceholder(core)) return italic(core);
  // An option with its value: --port=N.
  if (const size_t equals = core.find('='); core.front() == '-' && equals != std::string_view::npos) {
    return bold(core.substr(0, equals)).add(Font::Roman, "=").add(wordCore(core.substr(equals + 1)));
  }
  return bold(core);
}

// One word: its brackets and trailing punctuation roman, the rest by kind.
Text word(std::string_view token) {
  const size_t first = token.find_first_not_of("[(");
  if (first == std::string_view::npos) return roman(token);
  size_t last = token.size();
  while (last > first && std::string_view("]),.").find(token[last - 1]) != std::string_view::npos) --last;
  Text text = roman(token.substr(0, first));
  text.add(wordCore(token.substr(first, last - first)));
  return text.add(Font::Roman, token.substr(last));
}

void appendUnicodeEscape(std::string& out, char32_t rune) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(rune));
  out += buffer;
}

std::string macroArgument(std::string_view text) {
  std::string out = "\"";
  for (char c : escapeText(text)) {
    if (c == '"') {
      out += "\\(dq";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A text line; a leading dot or apostrophe would make it a request.
std::string textLine(const Text& text, bool filled) {
  std::string line;
  for (const auto& span : text.spans()) {
    std::string_view part = span.text;
    if (filled && line.empty()) part = part.substr(std::min(part.size(), part.find_first_not_of(' ')));
    if (part.empty()) continue;
    switch (span.font) {
      case Font::Roman: line += escapeText(part); break;
      case Font::Bold: line += "\\fB" + escapeText(part) + "\\fR"; break;
      case Font::Italic: line += "\\fI" + escapeText(part) + "\\fR"; break;
    }
  }
  if (line.empty() || line.front() == '.' || line.front() == '\'') line.insert(0, "\\&");
  return line + "\n";
}

void renderLines(std::string& out, const std::vector<Text>& lines, bool filled, std::string_view between) {
  bool first = true;
  for (const auto& line : lines) {
    if (filled && line.empty()) continue;
    if (!first) out += between;
    out += textLine(line, filled);
    first = false;
  }
}

void renderBlock(std::string& out, const Block& block) {
  if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
    out += ".PP\n";
    renderLines(out, paragraph->lines, true, "");
  } else if (const auto* literal = std::get_if<Literal>(&block)) {
    out += ".PP\n.RS 4\n.nf\n";
    renderLines(out, literal->lines, false, "");
    out += ".fi\n.RE\n";
  } else if (const auto* entry = std::get_if<Entry>(&block)) {
    out += ".TP\n" + textLine(entry->tag, true);
    renderLines(out, entry->lines, true, ".br\n");
  } else if (const auto* heading = std::get_if<Subheading>(&block)) {
    out += ".SS " + macroArgument(heading->title) + "\n";
  }
}

}  // namespace

Text& Text::add(Font font, std::string_view text) {
  if (text.empty()) return *this;
  if (!spans_.empty() && spans_.back().font == font) {
    spans_.back().text += text;
  } else {
    spans_.push_back({font, std::string(text)});
  }
  return *this;
}

Text& Text::add(const Text& other) {
  for (const auto& span : other.spans()) add(span.font, span.text);
  return *this;
}

Text roman(std::string_view text) { return Text(Font::Roman, text); }
Text bold(std::string_view text) { return Text(Font::Bold, text); }
Text italic(std::string_view text) { return Text(Font::Italic, text); }

Text syntax(std::string_view words) {
  Text text;
  size_t start = 0;
  while (start <= words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string_view::npos) end = words.size();
    const Text next = word(words.substr(start, end - start));
    // A space between two words of one font takes that font.
    if (start > 0) {
      const bool oneFont = !text.empty() && !next.empty() && text.spans().back().font == next.spans().front().font;
      text.add(oneFont ? text.spans().back().font : Font::Roman, " ");
    }
    text.add(next);
    start = end + 1;
  }
  return text;
}

std::string escapeText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c >= 0x80) {
      const auto decoded = base::utf8::decodeRune(text);
      appendUnicodeEscape(out, decoded.rune);
      text.remove_prefix(decoded.width);
      continue;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '\t') {
      out += ' ';
    } else if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    }
    text.remove_prefix(1);
  }
  return out;
}

std::string renderRoff(const Page& page) {
  std::string out = ".\\\" Written by the build from the program's own definitions; not to be edited.\n";
  out += ".TH " + macroArgument(base::toUpper(page.name)) + " " + std::to_string(page.section) + " \"\" " +
         macroArgument(page.source) + " " + macroArgument(page.manual) + "\n";
  out += ".SH NAME\n" + escapeText(page.name) + " \\- " + escapeText(page.summary) + "\n";
  for (const auto& section : page.sections) {
    out += ".SH " + macroArgument(section.title) + "\n";
    for (const auto& block : section.blocks) renderBlock(out, block);
  }
  return out;
}

}  // namespace manual
