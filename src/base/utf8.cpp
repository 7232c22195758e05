#include "base/utf8.h"

namespace base::utf8 {
namespace {

constexpr Decoded kInvalid{kRuneError, 1};

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces and the bits it carries;
// zero length for a byte that cannot start a sequence.
struct Lead {
  size_t length;
  char32_t bits;
  char32_t minimum;  // smallest value this length may encode (no overlong forms)
};

Lead classify(unsigned char c) {
  if (c < 0x80) return {1, c, 0};
  if ((c & 0xE0) == 0xC0) return {2, char32_t{c} & 0x1Fu, 0x80};
  if ((c & 0xF0) == 0xE0) return {3, char32_t{c} & 0x0Fu, 0x800};
  if ((c & 0xF8) == 0xF0) return {4, char32_t{c} & 0x07u, 0x10000};
  return {0, 0, 0};
}

}  // namespace

Decoded decodeRune(std::string_view text) {
  if (text.empty()) return {kRuneError, 0};
  const Lead lead = classify(static_cast<unsigned char>(text[0]));
  if (lead.length == 0 || text.size() < lead.length) return kInvalid;
  char32_t rune = lead.bits;
  for (size_t i = 1; i < lead.length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isContinuation(c)) return kInvalid;
    rune = (rune << 6) | (char32_t{c} & 0x3Fu);
  }
  if (rune < lead.minimum || rune > kMaxRune || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return kInvalid;
  }
  return {rune, lead.length};
}

void appendRune(std::string& out, char32_t rune) {
  if (rune > kMaxRune || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (rune < 0x80) {
    put(rune);
  } else if (rune < 0x800) {
    put(0xC0 | (rune >> 6));
    put(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    put(0xE0 | (rune >> 12));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  } else {
    put(0xF0 | (rune >> 18));
    put(0x80 | ((rune >> 12) & 0x3F));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  }
}

std::string_view prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Only the character that starts within the last three bytes can reach past the cut.
  for (size_t back = 1; back <= 3 && back <= maxBytes; ++back) {
    const size_t start = maxBytes - back;
    if (isContinuation(static_cast<unsigned char>(text[start]))) continue;
    return text.substr(0, start + decodeRune(text.substr(start)).width > maxBytes ? start : maxBytes);
  }
  return text.substr(0, maxBytes);
}

}  // namespace base::utf8
