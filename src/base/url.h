#pragma once
// URLs as the service client needs them: reading one the way Go's net/url
// does, and escaping a value so that it stays one path segment.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

struct Userinfo {
  std::string username;
  std::string password;
  bool passwordSet = false;
};

// The parts of a URL: scheme://userinfo@host/path?query#fragment, or
// scheme:opaque for a rootless one ("mailto:x", "localhost:8080").
struct URL {
  std::string Scheme;  // lower case
  std::string Opaque;
  std::optional<Userinfo> User;
  std::string Host;      // host or host:port, as written
  std::string Path;      // unescaped
  std::string RawQuery;  // without "?"
  std::string Fragment;  // unescaped, without "#"
};

// Reads a URL as Go 1.4's url.Parse does, lenient about what it does not
// need to understand. Errors read "parse INPUT: REASON", e.g.
// "parse :x: missing protocol scheme" or
// "parse http://h/%zz: invalid URL escape \"%zz\"".
Result<URL> ParseURL(std::string_view rawurl);

// Escapes `segment` so that it can be placed inside a URL path as one
// segment: everything but letters, digits and "-._~" (and the sub-delims
// Go keeps: "$&+:=@") is written as %XX, "/", "," and ";" included.
std::string PathEscape(std::string_view segment);

}  // namespace base
