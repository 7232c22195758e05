/*
 * Builds HTTP/1.1 text in wire order: start line, headers, blank line, optional body. For a
 * request, Host and Content-Length are derived from the URL and body, and the other lines come
 * from its Header.
 */
#include "service/dump.h"

namespace service {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void writeHeader(std::string& out, const Header& header) {
  for (const auto& field : header.fields()) {
    // A field with several values gives one line per value, never a joined list.
    for (const auto& value : field.values) out.append(field.name).append(": ").append(value).append(kLineEnd);
  }
}

}  // namespace

base::Result<std::string> DumpRequestOut(const Request& request, bool withBody) {
  auto target = SplitRequestUrl(request.url);
  if (!target) return std::unexpected(target.error());
  std::string out = request.method + " " + target->requestUri + " HTTP/1.1";
  out.append(kLineEnd).append("Host: ").append(target->host).append(kLineEnd);
  if (SendsBody(request)) {
    // The length is announced even when `withBody` is false, and is 0 when SendsBody holds but
    // there is no body.
    const size_t length = request.body ? request.body->size() : 0;
    out.append("Content-Length: ").append(std::to_string(length)).append(kLineEnd);
  }
  writeHeader(out, request.header);
  out.append(kLineEnd);
  if (withBody && request.body) out += *request.body;
  return out;
}

std::string DumpResponse(const Response& response, bool withBody) {
  std::string out = response.proto + " " + response.status;
  out.append(kLineEnd);
  writeHeader(out, response.header);
  out.append(kLineEnd);
  if (withBody) out += response.body;
  return out;
}

}  // namespace service
