#include "service/client.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/format.h"
#include "platform/platform.h"
#include "service/curl_handle.h"

namespace service {
namespace {

using detail::CurlEasy;
using detail::CurlHeaderList;

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kKeepAliveSeconds = 30;
constexpr long kMaxRedirects = 10;

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The response being received. A status line starts it afresh: the
// answers to redirects and interim answers are replaced by the next one.
struct Reception {
  Response response;
  bool headersComplete = false;

  void startResponse(std::string_view statusLine) {
    response = Response{};
    headersComplete = false;
    const size_t space = statusLine.find(' ');
    response.proto = std::string(statusLine.substr(0, space));
    response.status = space == std::string_view::npos ? "" : std::string(trimSpace(statusLine.substr(space + 1)));
    const std::string_view code = std::string_view(response.status).substr(0, 3);
    std::from_chars(code.data(), code.data() + code.size(), response.statusCode);
  }

  void addHeaderLine(std::string_view raw) {
    const std::string_view line = trimSpace(raw);
    if (raw.starts_with("HTTP/")) return startResponse(line);
    if (line.empty()) {
      headersComplete = true;
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response.header.Add(line.substr(0, colon), trimSpace(line.substr(colon + 1)));
  }
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Reception*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t receiveHeaderLine(char* data, size_t size, size_t count, void* user) {
  static_cast<Reception*>(user)->addHeaderLine(std::string_view(data, size * count));
  return size * count;
}

base::Status configureConnection(CurlEasy& easy) {
  SORVANE_TRY(easy.set(CURLOPT_NOSIGNAL, 1L));
  SORVANE_TRY(easy.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  SORVANE_TRY(easy.set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
  SORVANE_TRY(easy.set(CURLOPT_TCP_KEEPALIVE, 1L));
  SORVANE_TRY(easy.set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds));
  SORVANE_TRY(easy.set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds));
  // An empty proxy turns off the proxy variables of the environment.
  SORVANE_TRY(easy.set(CURLOPT_PROXY, ""));
  SORVANE_TRY(easy.set(CURLOPT_NOPROXY, "*"));
  SORVANE_TRY(easy.set(CURLOPT_PROTOCOLS_STR, "http,https"));
  SORVANE_TRY(easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  SORVANE_TRY(easy.set(CURLOPT_FOLLOWLOCATION, 1L));
  SORVANE_TRY(easy.set(CURLOPT_MAXREDIRS, kMaxRedirects));
  SORVANE_TRY(easy.set(CURLOPT_UNRESTRICTED_AUTH, 0L));
  return base::ok();
}

// libcurl carries a trust store path of its own, so the variables that
// OpenSSL programs honour are passed on by hand.
base::Status configureTls(CurlEasy& easy) {
  SORVANE_TRY(easy.set(CURLOPT_SSL_VERIFYPEER, 1L));
  SORVANE_TRY(easy.set(CURLOPT_SSL_VERIFYHOST, 2L));
  if (const std::string file = platform::getEnv("SSL_CERT_FILE"); !file.empty()) {
    SORVANE_TRY(easy.set(CURLOPT_CAINFO, file.c_str()));
  }
  if (const std::string dir = platform::getEnv("SSL_CERT_DIR"); !dir.empty()) {
    SORVANE_TRY(easy.set(CURLOPT_CAPATH, dir.c_str()));
  }
  return base::ok();
}

base::Status configureMethod(CurlEasy& easy, const Request& request) {
  if (SendsBody(request)) {
    const std::string& body = request.body ? *request.body : std::string();
    SORVANE_TRY(easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
    SORVANE_TRY(easy.set(CURLOPT_COPYPOSTFIELDS, body.c_str()));
    if (request.method == "POST") return base::ok();
  } else if (request.method == "GET") {
    return easy.set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    return easy.set(CURLOPT_NOBODY, 1L);
  }
  return easy.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

// The request's headers in order; then blanks for the ones libcurl would
// add of its own accord, so that what goes out is what the dump shows.
base::Result<CurlHeaderList> headerLines(const Request& request) {
  CurlHeaderList lines;
  for (const auto& field : request.header.fields()) {
    for (const auto& value : field.values) {
      SORVANE_TRY(lines.append(value.empty() ? field.name + ";" : field.name + ": " + value));
    }
  }
  const bool addedByCurl[] = {!request.header.Has("Accept"), !request.header.Has("Expect"),
                              SendsBody(request) && !request.header.Has("Content-Type")};
  const char* suppressions[] = {"Accept:", "Expect:", "Content-Type:"};
  for (size_t i = 0; i < std::size(suppressions); ++i) {
    if (addedByCurl[i]) SORVANE_TRY(lines.append(suppressions[i]));
  }
  return lines;
}

base::Status configureReception(CurlEasy& easy, Reception& reception, char* errorBuffer) {
  SORVANE_TRY(easy.set(CURLOPT_ERRORBUFFER, errorBuffer));
  SORVANE_TRY(easy.set(CURLOPT_WRITEFUNCTION, &receiveBody));
  SORVANE_TRY(easy.set(CURLOPT_WRITEDATA, static_cast<void*>(&reception)));
  SORVANE_TRY(easy.set(CURLOPT_HEADERFUNCTION, &receiveHeaderLine));
  return easy.set(CURLOPT_HEADERDATA, static_cast<void*>(&reception));
}

std::string clientMessage(CURLcode code, const char* errorBuffer) {
  const std::string summary = curl_easy_strerror(code);
  const std::string detail = std::string(trimSpace(errorBuffer));
  return detail.empty() || detail == summary ? summary : summary + " (" + detail + ")";
}

bool isFollowedRedirect(const Response& response) {
  return response.statusCode >= 300 && response.statusCode < 400 && response.header.Has("Location");
}

// A failure after the final response's headers is the body breaking off.
bool bodyBrokeOff(CURLcode code, const Reception& reception) {
  const bool whileReading = code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR ||
                            code == CURLE_BAD_CONTENT_ENCODING;
  return whileReading && reception.headersComplete && !isFollowedRedirect(reception.response);
}

}  // namespace

base::Result<Response> Do(const Request& request) {
  auto easy = CurlEasy::Create();
  if (!easy) return std::unexpected(easy.error());
  auto lines = headerLines(request);
  if (!lines) return std::unexpected(lines.error());
  Reception reception;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  SORVANE_TRY(easy->set(CURLOPT_URL, request.url.c_str()));
  SORVANE_TRY(configureConnection(*easy));
  SORVANE_TRY(configureTls(*easy));
  SORVANE_TRY(configureMethod(*easy, request));
  SORVANE_TRY(easy->set(CURLOPT_HTTPHEADER, lines->get()));
  SORVANE_TRY(configureReception(*easy, reception, errorBuffer.data()));

  const CURLcode code = curl_easy_perform(easy->get());
  if (code == CURLE_OK) return std::move(reception.response);
  const std::string message = clientMessage(code, errorBuffer.data());
  if (bodyBrokeOff(code, reception)) {
    reception.response.bodyError = base::Error(message);
    return std::move(reception.response);
  }
  return base::fail(base::Sprintf("%s %s: %s", {request.method, request.url, message}));
}

}  // namespace service
