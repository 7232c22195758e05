#pragma once
// One HTTP exchange: the request to send and the response received.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/padded_text.h"
#include "service/header.h"

namespace service {

struct Request {
  std::string method;
  std::string url;
  // Sent in this order, after the Host line.
  Header header;
  std::optional<std::string> body;
};

// A request with no headers. Fails, in the words of a URL parser ("parse
// URL: invalid URL escape "%zz""), when the URL cannot be read.
base::Result<Request> NewRequest(std::string_view method, std::string_view url,
                                 std::optional<std::string> body);

struct Response {
  int statusCode = 0;
  std::string status;  // "200 OK"
  std::string proto;   // "HTTP/1.1"
  Header header;
  // Padded, so that a parser that reads past the end takes it in place.
  base::PaddedText body;
  // Set when the status and headers arrived but the body did not come
  // whole; `body` then holds what did, or nothing when it was too long.
  std::optional<base::Error> bodyError;
};

// Reads a response's body while it arrives, so that reading overlaps
// receiving. Every answer of an exchange starts it again (an interim
// answer, each hop of a redirect), and the body stays whole in the
// Response as well: whatever the reader makes of it counts only once the
// exchange has ended well. It must not throw but std::bad_alloc, which
// drops the body as one that does not fit in memory.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // A new answer; its body will hold about `announced` bytes, when known.
  virtual void start() = 0;
  virtual void expect(size_t announced) = 0;
  // The body's next bytes.
  virtual void take(std::string_view bytes) = 0;
};

// Where a request goes, as the request line and Host header show it.
struct RequestTarget {
  std::string scheme;
  std::string host;        // with the port, without user information
  std::string requestUri;  // path and query, "/" at least
};
base::Result<RequestTarget> SplitRequestUrl(std::string_view url);

// Whether the request travels with a body, an empty one included: methods
// that carry one always announce its length.
bool SendsBody(const Request& request);

}  // namespace service
