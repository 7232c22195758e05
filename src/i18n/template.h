#pragma once
// Filling of {{.Key}} placeholders from named values.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/format.h"

namespace i18n {

// Named values for a message: T("Performing {{.Command}} command",
// {{"Command", "sorvane-list"}}).
using Values = std::map<std::string, base::FmtArg, std::less<>>;

// What a placeholder whose key has no value becomes.
inline constexpr std::string_view kNoValue = "<no value>";

// Replaces every {{.Key}} (Key: letters, digits, underscores) by the plain
// text of values[Key] (FmtArg::plain), or kNoValue when the key is missing.
// All other text, including braces that form no placeholder, is copied as
// is; filled-in values are never read again.
std::string fillPlaceholders(std::string_view text, const Values& values);

// The keys of the placeholders in `text`.
std::set<std::string> placeholderKeys(std::string_view text);

}  // namespace i18n
