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

// `url` with the password of its user information written "***"
// ("https://user:***@host/path"), as Go's HTTP client shows a URL in its
// errors; a URL without a password is returned as it is. The user
// information is found the way ParseURL finds it, whether or not the rest
// of the URL reads.
std::string withPasswordHidden(std::string_view url);

// `text` with every "user:password@" of `url` written "user:***@", for
// texts that may quote the URL (the transfer library's or a parser's).
std::string hidePasswordOf(std::string_view text, std::string_view url);

// Escapes `segment` so that it can be placed inside a URL path as one
// segment: everything but letters, digits and "-._~" (and the sub-delims
// Go keeps: "$&+:=@") is written as %XX, "/", "," and ";" included.
std::string PathEscape(std::string_view segment);

}  // namespace base
