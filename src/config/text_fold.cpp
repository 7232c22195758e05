#include "config/text_fold.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace config {
namespace {

// One representative per simple folding orbit: the lower case of the upper
// case reaches the same letter from K, k and U+212A, from S, s and U+017F,
// from Σ, σ and ς. U+0130 and U+0131 have no simple folding at all.
char32_t fold(char32_t rune) {
  if (rune == 0x130 || rune == 0x131) return rune;
  return base::unicode::toLower(base::unicode::toUpper(rune));
}

// Compares character by character after `map`; bytes that are not valid
// UTF-8 must be equal as they are.
template <class Map>
bool equalMapped(std::string_view a, std::string_view b, Map map) {
  while (!a.empty() && !b.empty()) {
    const base::utf8::Decoded x = base::utf8::decodeRune(a);
    const base::utf8::Decoded y = base::utf8::decodeRune(b);
    if (base::utf8::isInvalid(x) || base::utf8::isInvalid(y)) {
      if (a[0] != b[0]) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    if (x.rune != y.rune && map(x.rune) != map(y.rune)) return false;
    a.remove_prefix(x.width);
    b.remove_prefix(y.width);
  }
  return a.empty() && b.empty();
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) { return equalMapped(a, b, fold); }

bool equalLower(std::string_view a, std::string_view b) { return equalMapped(a, b, base::unicode::toLower); }

}  // namespace config
