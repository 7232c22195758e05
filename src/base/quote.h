#pragma once
// Quoting and boolean spellings as the option parser and error texts show them.

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// The %q form of a text: double-quoted, with escapes for quotes, backslashes,
// control and non-printable characters, and \xHH for bytes that are not UTF-8.
std::string Quote(std::string_view text);

// `text` as it may be shown on a terminal without driving it: C0 controls
// other than tab and line feed, DEL, C1 controls, the bidirectional
// embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069)
// and bytes that are not UTF-8 become the escapes Quote writes ("\r",
// "\x1b", "\x7f", "\u009b", "\u202e", "\xff"). Everything else, backslashes
// and every printable letter included, stays as it is.
std::string terminalSafe(std::string_view text);
// Whether terminalSafe would leave `text` as it is.
bool isTerminalSafe(std::string_view text);

// terminalSafe for text shown inside a line (a cell, a name, a status): a
// line feed and a tab become "\n" and "\t" too, so that the text can
// neither start a line of its own nor shift the columns.
std::string lineSafe(std::string_view text);
// Whether lineSafe would leave `text` as it is.
bool isLineSafe(std::string_view text);

// Accepts 1 t T TRUE true True and 0 f F FALSE false False, nothing else.
// Error: strconv.ParseBool: parsing "X": invalid syntax (X quoted as by Quote).
Result<bool> ParseBool(std::string_view text);

}  // namespace base
