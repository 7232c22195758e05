#pragma once
// Requests and responses written out as they travel on the wire, for the
// trace.

#include <string>

#include "base/error.h"
#include "service/http.h"

namespace service {

// "METHOD /path?query HTTP/1.1", Host, Content-Length when a body goes
// along, the headers in their order, a blank line, and the body when
// `withBody`. Fails when the URL names no host to send to.
base::Result<std::string> DumpRequestOut(const Request& request, bool withBody);

// The status line, the headers, a blank line, and the body when `withBody`.
std::string DumpResponse(const Response& response, bool withBody);

}  // namespace service
