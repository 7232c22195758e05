#pragma once
// Lexical handling of file paths; the file system is never consulted.
// Two sets of rules, as Go's path/filepath has them: slash-separated paths
// of POSIX systems, and Windows paths, where "\" and "/" both separate,
// "\" is written, and a volume name ("C:", "\\host\share") leads.
// cleanPath and joinPath follow the rules of the system the program runs on.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace base {

// The shortest equivalent path: repeated separators become one, "." parts
// go, "name/.." pairs cancel, ".." at the root is dropped, a trailing
// separator goes (except for the root), and an empty result is ".".
std::string cleanPath(std::string_view path);

// The non-empty parts joined by the separator and cleaned; "" when every
// part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);
std::string joinPath(std::span<const std::string> parts);

// The same with the rules of one system, whichever this one is.
std::string cleanSlashPath(std::string_view path);
std::string joinSlashPath(std::span<const std::string> parts);
// On Windows the volume name is kept as written, and a join never makes a
// network path ("\\host\share") out of parts that were none.
std::string cleanWindowsPath(std::string_view path);
std::string joinWindowsPath(std::span<const std::string> parts);

}  // namespace base
