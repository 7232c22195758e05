/*
 * Turns a raw request target into path segments and a query, and the segments into a Route.
 * Splitting comes before decoding, so an escaped delimiter is read as plain text. Paths with and
 * without a space after "v1" end in the same matcher.
 */
#include "sim/paths.h"

#include "base/strings.h"

namespace sim {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The segments after "v1" and an optional space: the space-less form is
// used when the session targets no space.
std::optional<Route> matchAfterSpace(std::string space, const std::vector<std::string>& rest) {
  Route route;
  route.space = std::move(space);
  if (rest.size() == 1 && rest[0] == "info") return route;
  if (rest.empty() || rest[0] != "update") return std::nullopt;
  if (rest.size() == 1) {
    route.kind = Route::Kind::Collection;
    return route;
  }
  route.labelOrId = rest[1];
  if (rest.size() == 2) {
    route.kind = Route::Kind::Deployment;
    return route;
  }
  // The action's name is not checked here; an unknown one still makes a Route, and the handler has
  // to refuse it.
  if (rest.size() == 4 && rest[2] == "action") {
    route.kind = Route::Kind::Action;
    route.action = rest[3];
    return route;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" is refused since 0 + 2 >= 2, while "%2F" passes and gives 2
    // * 16 + 15 = 47, a '/'.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<Target> splitTarget(std::string_view target) {
  Target out;
  const auto question = target.find('?');
  if (question != std::string_view::npos) {
    // Left encoded, since queryParameter has to split it at '&' before decoding a value.
    out.query = std::string(target.substr(question + 1));
    target = target.substr(0, question);
  }
  auto parts = base::split(target, "/");
  while (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  for (const auto& part : parts) {
    auto decoded = percentDecode(part);
    if (!decoded) return std::nullopt;
    out.segments.push_back(std::move(*decoded));
  }
  return out;
}

std::optional<std::string> queryParameter(std::string_view query, std::string_view name) {
  for (const auto& pair : base::split(query, "&")) {
    const auto equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    // The key is compared undecoded, and the first match wins: "force=true&force=false" gives
    // "true".
    if (key != name) continue;
    if (equals == std::string::npos) return "";
    // A malformed escape gives "", the same as an empty value.
    return percentDecode(pair.substr(equals + 1)).value_or("");
  }
  return std::nullopt;
}

std::string queryValue(std::string_view query, std::string_view name) {
  return queryParameter(query, name).value_or("");
}

std::optional<Route> matchRoute(const std::vector<std::string>& segments) {
  if (segments.empty() || segments[0] != "v1") return std::nullopt;
  const std::vector<std::string> rest(segments.begin() + 1, segments.end());
  // The space-less form is tried first, so "v1/update/update" is the deployment "update" in space
  // "". When it does not fit, the word may still be a space's name: "v1/update/update/x" has three
  // segments here, fails, and becomes deployment "x" in space "update".
  if (!rest.empty() && (rest[0] == "info" || rest[0] == "update")) {
    if (auto route = matchAfterSpace("", rest)) return route;
  }
  if (rest.size() < 2) return std::nullopt;
  return matchAfterSpace(rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()));
}

}  // namespace sim
