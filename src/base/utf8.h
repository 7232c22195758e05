#pragma once
// UTF-8 decoding and encoding with Go's rules: a byte that does not start a
// valid sequence (overlong forms, surrogates and values above U+10FFFF
// included) decodes as U+FFFD with a width of one byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  size_t width;  // 0 only for the empty text
};

// The first character of `text`.
Decoded decodeRune(std::string_view text);

// Whether the first character was decoded from an invalid byte rather than
// from a genuine encoding of U+FFFD.
inline bool isInvalid(Decoded d) { return d.rune == kRuneError && d.width == 1; }

// Appends the UTF-8 encoding of `rune`; values that cannot be encoded
// (surrogates, above U+10FFFF) are written as U+FFFD.
void appendRune(std::string& out, char32_t rune);

// The longest start of `text` of at most `maxBytes` bytes that does not
// end inside the encoding of a character. Invalid bytes count as
// characters of one byte.
std::string_view prefix(std::string_view text, size_t maxBytes);

}  // namespace base::utf8
