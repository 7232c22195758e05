#pragma once
// The few Unicode character properties the text functions need, with Go's
// meaning of each.
//
// Classification of non-ASCII characters comes from the C library's
// C.UTF-8 character tables (written out once into unicode_tables.inc, so
// that every platform reads the same), narrowed to Go's definitions with
// small tables. So it follows that C library's Unicode version rather than
// a fixed one: a character assigned after Unicode 7.0 (for instance
// U+1F923) counts as printable and has a case mapping here, where Go 1.4
// would not.

namespace base::unicode {

// Go's unicode.IsSpace: ASCII \t \n \v \f \r and space, U+0085, U+00A0 and
// the other White_Space characters (U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000).
bool isSpace(char32_t rune);

// Go's strconv.IsPrint: letters, marks, numbers, punctuation, symbols and the
// ASCII space. Other spaces, format and control characters, private-use,
// surrogate and unassigned code points are not printable.
bool isPrint(char32_t rune);

// Go's unicode.ToTitle: the title-case form of a letter, the character
// itself when it has none. Differs from upper case for the digraphs
// U+01C4-U+01CC and U+01F1-U+01F3 (U+01C6 -> U+01C5) and Georgian letters.
char32_t toTitle(char32_t rune);

// The simple (one-to-one) case mappings of the C library's C.UTF-8
// tables.
char32_t toUpper(char32_t rune);
char32_t toLower(char32_t rune);

}  // namespace base::unicode
