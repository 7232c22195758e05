#pragma once
// Text helpers with the behaviour of Go's strings package.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Upper-cases (title-cases) the first letter of every word and leaves every
// other character as it is. A word starts at the beginning of the text and
// after a separator: for ASCII anything but 0-9 a-z A-Z and _, for other
// characters only Unicode white space. Invalid UTF-8 stays as it is while
// nothing has changed before it, and becomes U+FFFD after a change.
std::string Title(std::string_view text);

// ASCII letters only; every other byte is kept.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view text);

// The pieces between the separators: split("a,b,", ",") is {"a", "b", ""},
// split("", ",") is {""}. An empty separator splits after each UTF-8
// character (an invalid byte becomes U+FFFD).
std::vector<std::string> split(std::string_view text, std::string_view separator);

std::string join(std::span<const std::string> parts, std::string_view separator);

// Equality with ASCII letters compared without regard to case.
bool equalFoldAscii(std::string_view a, std::string_view b);

}  // namespace base
