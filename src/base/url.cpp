#include "base/url.h"

#include "base/quote.h"

namespace base {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The text before and after the first `sep`; with `cut` the separator
// belongs to neither part, otherwise it starts the second.
std::pair<std::string_view, std::string_view> splitAt(std::string_view s, char sep, bool cut) {
  const size_t at = s.find(sep);
  if (at == std::string_view::npos) return {s, {}};
  return {s.substr(0, at), s.substr(cut ? at + 1 : at)};
}

// %XX sequences decoded; "+" stays "+" (outside a query component).
Result<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
      return fail("invalid URL escape " + Quote(s.substr(i, 3)));
    }
    out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    i += 2;
  }
  return out;
}

struct SchemeSplit {
  std::string_view scheme;
  std::string_view rest;
};

// A leading "scheme:" when the text starts with a letter followed by
// letters, digits, "+", "-" or "." up to a colon.
Result<SchemeSplit> getScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return SchemeSplit{{}, raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      return SchemeSplit{raw.substr(0, i), raw.substr(i + 1)};
    }
    return SchemeSplit{{}, raw};
  }
  return SchemeSplit{{}, raw};
}

Result<std::optional<Userinfo>> parseUserinfo(std::string_view authority, std::string& host) {
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    host = std::string(authority);
    return std::nullopt;
  }
  host = std::string(authority.substr(at + 1));
  const std::string_view info = authority.substr(0, at);
  Userinfo user;
  user.passwordSet = info.find(':') != std::string_view::npos;
  auto [name, password] = splitAt(info, ':', true);
  auto unescapedName = unescape(name);
  if (!unescapedName) return std::unexpected(unescapedName.error());
  auto unescapedPassword = unescape(password);
  if (!unescapedPassword) return std::unexpected(unescapedPassword.error());
  user.username = std::move(*unescapedName);
  user.password = std::move(*unescapedPassword);
  return user;
}

Status parseAuthorityAndPath(std::string_view rest, URL& url) {
  if ((!url.Scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    auto [authority, path] = splitAt(rest.substr(2), '/', false);
    auto user = parseUserinfo(authority, url.Host);
    if (!user) return std::unexpected(user.error());
    url.User = std::move(*user);
    if (url.Host.find('%') != std::string::npos) return fail("hexadecimal escape in host");
    rest = path;
  }
  auto path = unescape(rest);
  if (!path) return std::unexpected(path.error());
  url.Path = std::move(*path);
  return ok();
}

// Everything but the fragment.
Status parseWithoutFragment(std::string_view raw, URL& url) {
  if (raw == "*") {
    url.Path = "*";
    return ok();
  }
  auto split = getScheme(raw);
  if (!split) return std::unexpected(split.error());
  for (char c : split->scheme) url.Scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto [rest, query] = splitAt(split->rest, '?', true);
  url.RawQuery = std::string(query);
  // A rootless path after a scheme is opaque.
  if (!rest.starts_with("/") && !url.Scheme.empty()) {
    url.Opaque = std::string(rest);
    return ok();
  }
  return parseAuthorityAndPath(rest, url);
}

bool keptInPathSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '~':
    case '$': case '&': case '+': case ':': case '=': case '@':
      return true;
    default:
      return false;
  }
}

// The user information of `url` with its "@", when it holds a password.
std::string_view userinfoWithPassword(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const std::string_view rest = url.substr(schemeEnd + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos || authority.substr(0, at).find(':') == std::string_view::npos) return {};
  return authority.substr(0, at + 1);
}

}  // namespace

std::string withPasswordHidden(std::string_view url) { return hidePasswordOf(url, url); }

std::string hidePasswordOf(std::string_view text, std::string_view url) {
  const std::string_view userinfo = userinfoWithPassword(url);
  if (userinfo.empty()) return std::string(text);
  const std::string shown = std::string(userinfo.substr(0, userinfo.find(':'))) + ":***@";
  std::string out;
  size_t done = 0;
  for (size_t at = text.find(userinfo); at != std::string_view::npos; at = text.find(userinfo, done)) {
    out.append(text.substr(done, at - done)).append(shown);
    done = at + userinfo.size();
  }
  return out.append(text.substr(done));
}

std::string PathEscape(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    if (keptInPathSegment(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<URL> ParseURL(std::string_view rawurl) {
  auto [withoutFragment, fragment] = splitAt(rawurl, '#', true);
  URL url;
  if (auto parsed = parseWithoutFragment(withoutFragment, url); !parsed) {
    return fail("parse " + std::string(withoutFragment) + ": " + parsed.error().text());
  }
  auto unescaped = unescape(fragment);
  if (!unescaped) return fail("parse " + std::string(rawurl) + ": " + unescaped.error().text());
  url.Fragment = std::move(*unescaped);
  return url;
}

}  // namespace base
