#pragma once
// Test helpers for expectations about files that hold on every system.

#include <algorithm>
#include <string>

namespace testing_support {

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif
// Whether files have POSIX modes (0600 and the like) here.
inline constexpr bool kFilesHaveModes = kPosix;
// Whether the system's reasons read as POSIX systems word them ("no such
// file or directory"); Windows words them by version and language.
inline constexpr bool kPosixReasons = kPosix;

// A path written with "/" as this system writes it ("\" on Windows).
inline std::string nativePath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

}  // namespace testing_support
