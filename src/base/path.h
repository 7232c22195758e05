#pragma once
// Lexical handling of slash-separated file paths; the file system is never
// consulted.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace base {

// The shortest equivalent path: repeated slashes become one, "." parts go,
// "name/.." pairs cancel, ".." at the root is dropped, a trailing slash goes
// (except for "/"), and an empty result is ".".
std::string cleanPath(std::string_view path);

// The non-empty parts joined by "/" and cleaned; "" when every part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);
std::string joinPath(std::span<const std::string> parts);

}  // namespace base
