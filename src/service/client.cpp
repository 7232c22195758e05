#include "service/client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "base/url.h"
#include "platform/platform.h"
#include "service/curl_handle.h"

namespace service {
namespace {

using detail::CurlEasy;
using detail::CurlHeaderList;
using detail::CurlUrl;

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kKeepAliveSeconds = 30;
// As in Go's client: the tenth answer that sends the request elsewhere
// ends the exchange, "stopped after 10 redirects".
constexpr int kMaxRequests = 10;

// Headers that go to the original host (and port) only.
constexpr std::array<std::string_view, 4> kCredentialHeaders = {"Authorization", "Www-Authenticate", "Cookie",
                                                                "Cookie2"};

// HTTP's optional white space around a header value and a status text,
// and the line ending: narrower than Unicode white space, which a value
// may hold. Also tidies the transfer library's error text.
std::string_view trimHeaderWhitespace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool isRedirectStatus(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// An answer that sends the request elsewhere; one without a place to go is
// an answer like any other.
bool redirects(const Response& response) {
  return isRedirectStatus(response.statusCode) && !response.header.Get("Location").empty();
}

std::string sizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The length the headers announce for the body, when they announce one.
std::optional<size_t> announcedLength(const Header& header) {
  if (header.Has("Transfer-Encoding") || !header.Has("Content-Length")) return std::nullopt;
  const std::string text = header.Get("Content-Length");
  size_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error == std::errc::result_out_of_range) return SIZE_MAX;
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

// The response being received. A status line starts it afresh: interim
// answers are replaced by the final one.
//
// A body whose length is announced is read into a buffer of that size.
// Any other arrives in blocks joined once it is whole: a string grown by
// doubling would hold the old and the new copy at once, twice the limit
// just below it.
struct Reception {
  static constexpr size_t kMinBlock = size_t{64} << 10;
  static constexpr size_t kMaxBlock = size_t{16} << 20;

  Reception(size_t limit, BodyReader* bodyReader) : maxBody(limit), reader(bodyReader) {}

  const size_t maxBody;
  BodyReader* const reader;
  Response response;
  bool headersComplete = false;
  std::optional<size_t> announced;
  size_t received = 0;
  std::vector<std::string> blocks;
  // Why the body was dropped, when it was.
  enum class Stop { No, TooLarge, NoMemory } stopped = Stop::No;

  void startResponse(std::string_view statusLine) {
    response = Response{};
    headersComplete = false;
    announced.reset();
    received = 0;
    blocks.clear();
    if (reader != nullptr) reader->start();
    const size_t space = statusLine.find(' ');
    response.proto = std::string(statusLine.substr(0, space));
    response.status = space == std::string_view::npos ? "" : std::string(trimHeaderWhitespace(statusLine.substr(space + 1)));
    const std::string_view code = std::string_view(response.status).substr(0, 3);
    std::from_chars(code.data(), code.data() + code.size(), response.statusCode);
  }

  void addHeaderLine(std::string_view raw) {
    const std::string_view line = trimHeaderWhitespace(raw);
    if (raw.starts_with("HTTP/")) return startResponse(line);
    if (line.empty()) {
      headersComplete = true;
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response.header.Add(line.substr(0, colon), trimHeaderWhitespace(line.substr(colon + 1)));
  }

  // Whether to read on.
  bool takeBody(std::string_view bytes) {
    // Nobody reads the body of a redirect; one that never ends must not hold the exchange up.
    if (redirects(response)) return false;
    if (received == 0) {
      announced = announcedLength(response.header);
      if (announced && *announced > maxBody) return stop(Stop::TooLarge);
      if (announced) response.body.reserve(*announced);
      if (announced && reader != nullptr) reader->expect(*announced);
    }
    if (bytes.size() > maxBody - received) return stop(Stop::TooLarge);
    received += bytes.size();
    if (reader != nullptr) reader->take(bytes);
    if (announced) {
      response.body.append(bytes);
      return true;
    }
    if (blocks.empty() || bytes.size() > blocks.back().capacity() - blocks.back().size()) {
      blocks.emplace_back().reserve(std::max(bytes.size(), std::clamp(received, kMinBlock, kMaxBlock)));
    }
    blocks.back().append(bytes);
    return true;
  }

  bool stop(Stop why) {
    stopped = why;
    response.body.release();
    blocks.clear();
    return false;
  }

  // Each block is let go as soon as it is copied.
  void joinBlocks() {
    if (blocks.empty()) return;
    try {
      response.body.reserve(received);
    } catch (const std::bad_alloc&) {
      stop(Stop::NoMemory);
      return;
    }
    for (std::string& block : blocks) {
      response.body.append(block);
      std::string().swap(block);
    }
    blocks.clear();
  }
};

// Exceptions must not unwind through libcurl.
size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  try {
    return reception->takeBody(std::string_view(data, size * count)) ? size * count : 0;
  } catch (const std::bad_alloc&) {
    reception->stop(Reception::Stop::NoMemory);
    return 0;
  }
}

size_t receiveHeaderLine(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<Reception*>(user)->addHeaderLine(std::string_view(data, size * count));
    return size * count;
  } catch (const std::bad_alloc&) {
    return 0;
  }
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
  // The path goes out as it was built: "update/./" names a deployment "."
  // to the service, never the collection that removing the dot would name.
  SORVANE_TRY(easy.set(CURLOPT_PATH_AS_IS, 1L));
  // Do follows redirects itself, one request per hop: libcurl would send a
  // PUT or DELETE again where the next hop wants a GET.
  SORVANE_TRY(easy.set(CURLOPT_FOLLOWLOCATION, 0L));
  return base::ok();
}

bool tlsReadsCertificateDirectory() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->capath != nullptr;
}

// libcurl carries a trust store path of its own, so the variables that
// OpenSSL programs honour are passed on by hand.
base::Status configureTls(CurlEasy& easy) {
  SORVANE_TRY(easy.set(CURLOPT_SSL_VERIFYPEER, 1L));
  SORVANE_TRY(easy.set(CURLOPT_SSL_VERIFYHOST, 2L));
  if (const std::string file = platform::getEnv("SSL_CERT_FILE"); !file.empty()) {
    SORVANE_TRY(easy.set(CURLOPT_CAINFO, file.c_str()));
  }
  // A directory of certificates exists only for the TLS libraries that read
  // one; Windows' own (Schannel) keeps its trust store elsewhere and has no
  // such option, so there the variable does not apply.
  if (const std::string dir = platform::getEnv("SSL_CERT_DIR"); !dir.empty() && tlsReadsCertificateDirectory()) {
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

// The transfer library's words may quote the URL.
std::string clientMessage(CURLcode code, const char* errorBuffer, std::string_view url) {
  const std::string summary = curl_easy_strerror(code);
  const std::string detail = base::hidePasswordOf(trimHeaderWhitespace(errorBuffer), url);
  return detail.empty() || detail == summary ? summary : summary + " (" + detail + ")";
}

// "METHOD URL: message", the form of every failure of the client; a
// password in the URL is not shown.
base::Error clientError(std::string_view method, std::string_view url, std::string_view message) {
  return base::Error(base::Sprintf("%s %s: %s", {method, base::withPasswordHidden(url), message}));
}

bool readFailure(CURLcode code) {
  return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_BAD_CONTENT_ENCODING;
}

// One request on a connection of its own. Failures read "METHOD URL:
// message", with the method the caller asked for.
base::Result<Response> sendOne(const Request& request, std::string_view reportedMethod, size_t maxBodyBytes,
                               BodyReader* reader) {
  auto easy = CurlEasy::Create();
  if (!easy) return std::unexpected(easy.error());
  auto lines = headerLines(request);
  if (!lines) return std::unexpected(lines.error());
  Reception reception(maxBodyBytes, reader);
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  SORVANE_TRY(easy->set(CURLOPT_URL, request.url.c_str()));
  SORVANE_TRY(configureConnection(*easy));
  SORVANE_TRY(configureTls(*easy));
  SORVANE_TRY(configureMethod(*easy, request));
  SORVANE_TRY(easy->set(CURLOPT_HTTPHEADER, lines->get()));
  SORVANE_TRY(configureReception(*easy, reception, errorBuffer.data()));

  const CURLcode code = curl_easy_perform(easy->get());
  reception.joinBlocks();
  if (code == CURLE_OK && reception.stopped == Reception::Stop::No) return std::move(reception.response);
  // After the final answer's headers, a failure is the body's.
  if (reception.headersComplete && (code == CURLE_OK || readFailure(code) || code == CURLE_WRITE_ERROR)) {
    Response& response = reception.response;
    if (redirects(response)) return std::move(response);
    if (reception.stopped == Reception::Stop::TooLarge) {
      response.bodyError = base::Error("response body larger than " + sizeText(maxBodyBytes));
      return std::move(response);
    }
    if (reception.stopped == Reception::Stop::NoMemory) {
      response.bodyError = base::Error("response body does not fit in memory");
      return std::move(response);
    }
    if (readFailure(code)) {
      response.bodyError = base::Error(clientMessage(code, errorBuffer.data(), request.url));
      return std::move(response);
    }
  }
  return std::unexpected(
      clientError(reportedMethod, request.url, clientMessage(code, errorBuffer.data(), request.url)));
}

// Where a URL's requests go, for telling hosts apart: the port is the
// scheme's default when none is written.
struct Origin {
  std::string scheme;
  std::string hostAndPort;
};

std::optional<Origin> originOf(const std::string& url) {
  auto parsed = CurlUrl::Parse(url);
  if (!parsed) return std::nullopt;
  auto scheme = parsed->get(CURLUPART_SCHEME);
  auto host = parsed->get(CURLUPART_HOST);
  auto port = parsed->get(CURLUPART_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  std::ranges::transform(*host, host->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return Origin{std::move(*scheme), *host + ":" + *port};
}

bool sameHost(const std::optional<Origin>& a, const std::optional<Origin>& b) {
  return a && b && a->hostAndPort == b->hostAndPort;
}

std::string withoutUserinfo(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const size_t authority = schemeEnd + 3;
  const size_t at = url.substr(0, url.find_first_of("/?#", authority)).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  return std::string(url.substr(0, authority)).append(url.substr(at + 1));
}

base::Result<std::string> resolve(const std::string& base, const std::string& reference) {
  auto url = CurlUrl::Parse(base);
  if (!url) return std::unexpected(url.error());
  SORVANE_TRY(url->resolve(reference));
  return url->get(CURLUPART_URL);
}

// What the hops so far have left behind for good.
struct Carried {
  bool body = true;
  bool credentials = true;
};

// The request that follows `previous` to where `response` points. After
// 301, 302 and 303 every method but GET and HEAD becomes a GET and the body
// stays behind; 307 and 308 repeat the request. The original's headers go
// along, but its credentials only while every hop is on the original's host
// and port; the previous URL is the Referer unless that leaves https for
// http.
base::Result<Request> redirectedRequest(const Request& original, const Request& previous,
                                        const Response& response, Carried& carried) {
  const std::string location = response.header.Get("Location");
  auto target = resolve(previous.url, location);
  if (!target) {
    return base::fail(base::Sprintf("failed to parse Location header %q: %s", {location, target.error().text()}));
  }
  const int code = response.statusCode;
  const bool seeOther = code == 301 || code == 302 || code == 303;
  const auto to = originOf(*target);
  carried.body = carried.body && !seeOther;
  carried.credentials = carried.credentials && sameHost(originOf(original.url), to);

  const bool asGet = seeOther && previous.method != "GET" && previous.method != "HEAD";
  Request next{asGet ? "GET" : previous.method, std::move(*target), original.header,
               carried.body ? original.body : std::nullopt};
  if (!carried.credentials) {
    for (const auto name : kCredentialHeaders) next.header.Del(name);
  }
  const auto from = originOf(previous.url);
  if (!(from && to && from->scheme == "https" && to->scheme == "http")) {
    next.header.Set("Referer", withoutUserinfo(previous.url));
  }
  return next;
}

}  // namespace

base::Result<Response> Do(const Request& request, size_t maxBodyBytes, BodyReader* reader) {
  const Request* current = &request;
  Request hop;
  Carried carried;
  for (int sent = 1;; ++sent) {
    auto response = sendOne(*current, request.method, maxBodyBytes, reader);
    if (!response || !redirects(*response)) return response;
    auto next = redirectedRequest(request, *current, *response, carried);
    if (!next) return std::unexpected(clientError(request.method, current->url, next.error().text()));
    if (sent == kMaxRequests) {
      return std::unexpected(
          clientError(request.method, next->url, base::Sprintf("stopped after %d redirects", {kMaxRequests})));
    }
    hop = std::move(*next);
    current = &hop;
  }
}

}  // namespace service
