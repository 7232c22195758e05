/*
 * Builds requests, splits a URL into what goes on the wire, and decides whether a body is sent.
 * NewRequest looks only for a leading colon and for bad escapes ahead of the query, so a URL with
 * no scheme passes it and fails in SplitRequestUrl. Failures come back as error results.
 */
#include "service/http.h"

#include "base/format.h"

namespace service {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first malformed "%" escape of `text`, as a URL parser reports it.
std::optional<std::string> badEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Both digits must lie inside the text, so "%4" at its end counts as malformed.
    if (i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      i += 2;
      continue;
    }
    return std::string(text.substr(i, 3));
  }
  return std::nullopt;
}

base::Error parseError(std::string_view url, std::string_view reason) {
  return base::Error(base::Sprintf("parse %s: %s", {url, reason}));
}

}  // namespace

base::Result<Request> NewRequest(std::string_view method, std::string_view url, std::optional<std::string> body) {
  if (url.starts_with(':')) return std::unexpected(parseError(url, "missing protocol scheme"));
  // The query is passed on as it is; the rest must be well escaped.
  const std::string_view beforeQuery = url.substr(0, url.find_first_of("?#"));
  if (auto bad = badEscape(beforeQuery)) {
    return std::unexpected(parseError(url, base::Sprintf("invalid URL escape %q", {*bad})));
  }
  return Request{std::string(method), std::string(url), Header{}, std::move(body)};
}

base::Result<RequestTarget> SplitRequestUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    return base::fail(base::Sprintf("unsupported protocol scheme %q", {""}));
  }
  RequestTarget target;
  target.scheme = std::string(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  // Cutting the fragment first keeps a "/" or "?" inside it from being taken for the end of the
  // authority.
  rest = rest.substr(0, rest.find('#'));
  const size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  // The last "@" counts: "u:p@q@host:80" leaves "host:80".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  target.host = std::string(authority);
  const std::string_view uri = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  target.requestUri = uri.empty() || uri.front() == '?' ? "/" + std::string(uri) : std::string(uri);
  return target;
}

bool SendsBody(const Request& request) {
  return request.body.has_value() || request.method == "POST" || request.method == "PUT" ||
         request.method == "PATCH";
}

}  // namespace service
