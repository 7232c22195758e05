/*
 * Works on UTF-8 text in two ways. Title, trimSpace and split with an empty separator decode one
 * character at a time and move on by its width, while the case helpers change single bytes and
 * leave those above 0x7F alone, which keeps the length the same. Nothing here keeps state between
 * calls.
 */
#include "base/strings.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"

namespace base {
namespace {

bool isAsciiWordChar(char32_t r) {
  return (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
}

bool isWordSeparator(char32_t r) {
  if (r < 0x80) return !isAsciiWordChar(r);
  return unicode::isSpace(r);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace

std::string Title(std::string_view text) {
  std::string out;
  bool changed = false;
  // Counts as a separator, so the first character of the text starts a word.
  char32_t previous = ' ';
  for (std::string_view rest = text; !rest.empty();) {
    const utf8::Decoded d = utf8::decodeRune(rest);
    const char32_t mapped = isWordSeparator(previous) ? unicode::toTitle(d.rune) : d.rune;
    // The character as it was read, not as it was mapped, decides whether the next one starts a
    // word.
    previous = d.rune;
    if (!changed && mapped != d.rune) {
      changed = true;
      // Copies the untouched bytes before the first change in one go: for "9lives _x -y" these are
      // the 11 bytes before "y". From here on each character is appended by itself.
      out.assign(text.substr(0, text.size() - rest.size()));
    }
    if (changed) utf8::appendRune(out, mapped);
    rest.remove_prefix(d.width);
  }
  return changed ? out : std::string(text);
}

std::string toLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

std::string toUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
  return out;
}

std::string_view trimSpace(std::string_view text) {
  while (!text.empty()) {
    const utf8::Decoded d = utf8::decodeRune(text);
    if (utf8::isInvalid(d) || !unicode::isSpace(d.rune)) break;
    text.remove_prefix(d.width);
  }
  while (!text.empty()) {
    // Step back to the start of the last character.
    size_t start = text.size() - 1;
    // A UTF-8 character has at most 4 bytes, so 3 steps back are enough to find its first one.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const utf8::Decoded d = utf8::decodeRune(text.substr(start));
    // The character must reach exactly to the end. In "x \xa0" the step back lands on the space at
    // 1, whose width of 1 ends at 2 and not at 3, so the stray byte and the space both stay.
    if (utf8::isInvalid(d) || start + d.width != text.size() || !unicode::isSpace(d.rune)) break;
    text.remove_suffix(d.width);
  }
  return text;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // Needs its own branch: find() reports an empty separator at 0 each time, and the loop below
  // would never get further.
  if (separator.empty()) {
    while (!text.empty()) {
      const utf8::Decoded d = utf8::decodeRune(text);
      std::string piece;
      utf8::appendRune(piece, d.rune);
      parts.push_back(std::move(piece));
      text.remove_prefix(d.width);
    }
    return parts;
  }
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.emplace_back(text);
  return parts;
}

std::string join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes the length from a alone and would read
  // past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

}  // namespace base
