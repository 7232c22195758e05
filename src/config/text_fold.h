#pragma once
// Name comparisons with the host CLI's rules: Unicode simple case folding
// for look-ups and equality of the lower-case forms for removals.
//
// Case mappings come from the C library's C.UTF-8 tables; without such a
// locale only ASCII letters fold.

#include <string_view>

namespace config {

// Go's strings.EqualFold: equal when every pair of characters folds to the
// same character ("Corvala" and "CORVALA", "k" and U+212A KELVIN SIGN).
// The Turkish dotted and dotless i fold to no other letter.
bool equalFold(std::string_view a, std::string_view b);

// Equal after both are lower-cased character by character (Go's
// strings.ToLower on each side).
bool equalLower(std::string_view a, std::string_view b);

}  // namespace config
