/*
 * Makes text fit to show, and reads boolean words. Two loops walk the text rune by rune and share
 * the escape helpers: safeText copies whole runs that need no escape and rewrites what drives a
 * terminal, while Quote adds double quotes and escapes whatever is not printable. In both, a byte
 * that is not UTF-8 becomes \xHH. ParseBool uses Quote to show the rejected word in its error.
 */
#include "base/quote.h"

#include <array>

#include "base/unicode.h"
#include "base/utf8.h"

namespace base {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes the highest digit first and drops bits above the requested digits, so callers choose a
// width that holds the value: 0x1b with 2 digits gives "1b".
void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

void appendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  appendHex(out, byte, 2);
}

// The short escape of a control character, or 0 when it has none.
char shortEscape(char32_t rune) {
  switch (rune) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

void appendEscapedRune(std::string& out, char32_t rune) {
  if (char e = shortEscape(rune)) {
    out.push_back('\\');
    out.push_back(e);
  } else if (rune < ' ') {
    appendByteEscape(out, static_cast<unsigned char>(rune));
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

// What a text may hold as it is.
enum class Breaks {
  Kept,     // tabs and line feeds are the text's own layout
  Escaped,  // the text sits inside one line: a line feed would start another
};

// The characters a terminal acts on instead of showing them.
bool drivesTerminal(char32_t rune, Breaks breaks) {
  if (rune < 0x20) return breaks == Breaks::Escaped || (rune != '\t' && rune != '\n');
  if (rune < 0x7F) return false;
  // The first range starts at DEL, because smaller values have returned by now, and runs through
  // the C1 controls. U+00A0 is just past it and counts as text.
  return rune <= 0x9F || (rune >= 0x202A && rune <= 0x202E) || (rune >= 0x2066 && rune <= 0x2069);
}

// The length of the leading part of `text` that needs no escape.
size_t safePrefixLength(std::string_view text, Breaks breaks) {
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Printable ASCII is passed without decoding. DEL is left out of this range so that it reaches
    // drivesTerminal.
    if (byte >= 0x20 && byte < 0x7F) {
      ++at;
      continue;
    }
    const utf8::Decoded d = utf8::decodeRune(text.substr(at));
    if (utf8::isInvalid(d) || drivesTerminal(d.rune, breaks)) break;
    at += d.width;
  }
  return at;
}

// Alternates between copying a safe run and escaping the one rune that ended it. For "a\r\nb" with
// Breaks::Kept, "a" is copied, the carriage return is escaped, and the line feed and "b" form the
// next run.
std::string safeText(std::string_view text, Breaks breaks) {
  size_t safe = safePrefixLength(text, breaks);
  if (safe == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  while (!text.empty()) {
    out.append(text.substr(0, safe));
    text.remove_prefix(safe);
    // The last safe run may have used up the text, leaving no rune to decode.
    if (text.empty()) break;
    const utf8::Decoded d = utf8::decodeRune(text);
    if (utf8::isInvalid(d) || d.rune == 0x7F) {
      appendByteEscape(out, static_cast<unsigned char>(text[0]));
    } else {
      appendEscapedRune(out, d.rune);
    }
    text.remove_prefix(d.width);
    safe = safePrefixLength(text, breaks);
  }
  return out;
}

}  // namespace

bool isTerminalSafe(std::string_view text) { return safePrefixLength(text, Breaks::Kept) == text.size(); }

std::string terminalSafe(std::string_view text) { return safeText(text, Breaks::Kept); }

bool isLineSafe(std::string_view text) { return safePrefixLength(text, Breaks::Escaped) == text.size(); }

std::string lineSafe(std::string_view text) { return safeText(text, Breaks::Escaped); }

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    const utf8::Decoded d = utf8::decodeRune(text);
    if (utf8::isInvalid(d)) {
      appendByteEscape(out, static_cast<unsigned char>(text[0]));
    } else if (d.rune == '"' || d.rune == '\\') {
      // Escaping the backslash keeps a quoted line feed distinct from a typed backslash and n,
      // which lineSafe renders alike.
      out.push_back('\\');
      out.push_back(static_cast<char>(d.rune));
    } else if (unicode::isPrint(d.rune)) {
      out.append(text.substr(0, d.width));
    } else {
      appendEscapedRune(out, d.rune);
    }
    text.remove_prefix(d.width);
  }
  out.push_back('"');
  return out;
}

// Compares whole words with exact case, so "tRUE", " true" and empty text are errors.
Result<bool> ParseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  for (std::string_view word : kTrue) {
    if (text == word) return true;
  }
  for (std::string_view word : kFalse) {
    if (text == word) return false;
  }
  return fail("strconv.ParseBool: parsing " + Quote(text) + ": invalid syntax");
}

}  // namespace base
