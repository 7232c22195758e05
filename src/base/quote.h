#pragma once
// Quoting and boolean spellings as the option parser and error texts show them.

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// The %q form of a text: double-quoted, with escapes for quotes, backslashes,
// control and non-printable characters, and \xHH for bytes that are not UTF-8.
std::string Quote(std::string_view text);

// Accepts 1 t T TRUE true True and 0 f F FALSE false False, nothing else.
// Error: strconv.ParseBool: parsing "X": invalid syntax (X quoted as by Quote).
Result<bool> ParseBool(std::string_view text);

}  // namespace base
