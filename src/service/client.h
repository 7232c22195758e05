#pragma once
// The HTTP client of the service: every call builds a client of its own,
// sends one request and drops the client, so nothing is shared between
// exchanges.
//
// Connections: 60 s to connect (TLS handshake included), TCP keep-alive
// every 30 s, no overall time limit (the command's own limit bounds it).
// TLS is verified against the system's trusted certificates, or against
// SSL_CERT_FILE / SSL_CERT_DIR when set. No proxy is ever used, whatever
// the environment says.
//
// Redirects (301, 302, 303, 307 and 308 with a Location) are followed the
// way Go's default client follows them, in at most 10 requests in all (a
// tenth answer that redirects is a failure): after 301, 302 and 303
// every method but GET and HEAD becomes a GET without a body, 307 and 308
// repeat the method and body. Each hop carries the original request's
// headers and a Referer; the Authorization header goes along only while
// every hop is on the host and port of the original request.

#include <cstddef>

#include "base/error.h"
#include "service/http.h"

namespace service {

// The most one answer's body may hold.
inline constexpr size_t kMaxBodyBytes = size_t{256} << 20;

// Sends `request` with its headers in their order, its path as it is
// written (no dot segment removed), and reads the whole response. Fails,
// with the client's own message ("GET URL: Couldn't connect to server
// (...)", a password in the URL written "***"), when no response came; a
// response whose body broke off, or grew past `maxBodyBytes`, is returned
// with its `bodyError` set. A `reader` is given the body as it arrives.
base::Result<Response> Do(const Request& request, size_t maxBodyBytes = kMaxBodyBytes, BodyReader* reader = nullptr);

}  // namespace service
