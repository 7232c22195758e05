#include "base/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace base::unicode {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

bool inRanges(const Range* begin, const Range* end, char32_t rune) {
  return std::any_of(begin, end,
                     [rune](const Range& r) { return r.first <= rune && rune <= r.last; });
}

// White_Space beyond Latin-1.
constexpr Range kWideSpaces[] = {
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

// Characters the C library calls printable but Go does not: space
// separators other than U+0020 (Zs), format characters (Cf) and private use (Co).
constexpr Range kPrintableOnlyForLibc[] = {
    // Zs
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
    // Cf
    {0x00AD, 0x00AD},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x0890, 0x0891},
    {0x08E2, 0x08E2},
    {0x180E, 0x180E},
    {0x200B, 0x200F},
    {0x202A, 0x202E},
    {0x2060, 0x2064},
    {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
    // Co
    {0xE000, 0xF8FF},
    {0xF0000, 0xFFFFD},
    {0x100000, 0x10FFFD},
};

// Georgian Mkhedruli letters have upper-case forms (since Unicode 11) but
// are their own title case.
constexpr Range kOwnTitleCase[] = {{0x10D0, 0x10FA}, {0x10FD, 0x10FF}};

struct Mapping {
  char32_t first;
  char32_t last;
  int32_t delta;
};

#include "base/unicode_tables.inc"

template <class Entry, size_t N>
const Entry* entryFor(const Entry (&table)[N], char32_t rune) {
  const Entry* end = table + N;
  const Entry* at = std::upper_bound(table, end, rune, [](char32_t r, const Entry& e) { return r < e.first; });
  if (at == table) return nullptr;
  --at;
  return rune <= at->last ? at : nullptr;
}

bool libcPrintable(char32_t rune) { return entryFor(kLibcPrintable, rune) != nullptr; }

char32_t mapped(const Mapping* entry, char32_t rune) {
  return entry ? static_cast<char32_t>(static_cast<int64_t>(rune) + entry->delta) : rune;
}

// Title case of the Latin digraphs DŽ Dž dž, LJ Lj lj, NJ Nj nj, DZ Dz dz.
char32_t digraphTitle(char32_t rune) {
  if (rune >= 0x01C4 && rune <= 0x01CC) return 0x01C5 + 3 * ((rune - 0x01C4) / 3);
  if (rune >= 0x01F1 && rune <= 0x01F3) return 0x01F2;
  return 0;
}

}  // namespace

bool isSpace(char32_t rune) {
  if (rune <= 0xFF) {
    return rune == ' ' || (rune >= '\t' && rune <= '\r') || rune == 0x85 || rune == 0xA0;
  }
  return inRanges(std::begin(kWideSpaces), std::end(kWideSpaces), rune);
}

bool isPrint(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  if (inRanges(std::begin(kPrintableOnlyForLibc), std::end(kPrintableOnlyForLibc), rune)) {
    return false;
  }
  return libcPrintable(rune);
}

char32_t toTitle(char32_t rune) {
  if (rune < 0x80) return (rune >= 'a' && rune <= 'z') ? rune - ('a' - 'A') : rune;
  if (char32_t t = digraphTitle(rune)) return t;
  if (inRanges(std::begin(kOwnTitleCase), std::end(kOwnTitleCase), rune)) return rune;
  return toUpper(rune);
}

char32_t toUpper(char32_t rune) { return mapped(entryFor(kUpper, rune), rune); }

char32_t toLower(char32_t rune) { return mapped(entryFor(kLower, rune), rune); }

}  // namespace base::unicode
