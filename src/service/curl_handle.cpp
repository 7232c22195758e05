/*
 * Wraps libcurl's C handles so that each has one owner: a move takes the pointer and leaves null
 * behind, and the destructor releases whatever is still held. The factories run libcurl's global
 * setup before they make a handle. Failures come back as values, with libcurl's own text when it
 * gave a code. A caller parses a URL first and then resolves references against that same handle,
 * which changes in place.
 */
#include "service/curl_handle.h"

#include <mutex>
#include <utility>

#include "base/format.h"

namespace service::detail {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  // Concurrent first callers wait here until the setup is done, so no handle is made before it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

base::Result<CurlEasy> CurlEasy::Create() {
  initCurlOnce();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return base::fail("cannot create an HTTP client");
  return CurlEasy(handle);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
  if (this != &other) {
    // The old handle must go before it is overwritten or it would leak; the self check keeps a
    // self-move from freeing the handle it is about to keep.
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

CurlEasy::~CurlEasy() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

base::Status CurlEasy::optionError(CURLoption option, CURLcode code) {
  return base::fail(base::Sprintf("HTTP client option %d: %s", {static_cast<int>(option), curl_easy_strerror(code)}));
}

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
  if (this != &other) {
    // curl_slist_free_all accepts null, so an empty or moved-from list needs no check.
    curl_slist_free_all(list_);
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

base::Status CurlHeaderList::append(const std::string& line) {
  // On failure libcurl returns null and leaves the old list alone. Assigning straight to list_
  // would lose the lines already added.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (grown == nullptr) return base::fail("cannot add the header line " + line);
  list_ = grown;
  return base::ok();
}

namespace {

// As libcurl reads a URL to fetch and a Location to follow.
constexpr unsigned kUrlFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

base::Error urlError(CURLUcode code) { return base::Error(curl_url_strerror(code)); }

}  // namespace

base::Result<CurlUrl> CurlUrl::Parse(const std::string& url) {
  initCurlOnce();
  CurlUrl parsed(curl_url());
  if (parsed.handle_ == nullptr) return base::fail("cannot create a URL handle");
  // The scheme is guessed only here, so "example.com/a" is read as http. resolve() omits that flag
  // because it has a base URL to supply the scheme.
  if (const CURLUcode code = curl_url_set(parsed.handle_, CURLUPART_URL, url.c_str(), kUrlFlags | CURLU_GUESS_SCHEME);
      code != CURLUE_OK) {
    return std::unexpected(urlError(code));
  }
  return parsed;
}

CurlUrl::CurlUrl(CurlUrl&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlUrl& CurlUrl::operator=(CurlUrl&& other) noexcept {
  if (this != &other) {
    curl_url_cleanup(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

CurlUrl::~CurlUrl() { curl_url_cleanup(handle_); }

base::Status CurlUrl::resolve(const std::string& reference) {
  const CURLUcode code = curl_url_set(handle_, CURLUPART_URL, reference.c_str(), kUrlFlags);
  if (code != CURLUE_OK) return std::unexpected(urlError(code));
  return base::ok();
}

base::Result<std::string> CurlUrl::get(CURLUPart part) const {
  char* text = nullptr;
  // With the flag, an https URL without a port gives "443" instead of an error. Another absent
  // part, such as the query, is reported as an error.
  const CURLUcode code = curl_url_get(handle_, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0);
  if (code != CURLUE_OK) return std::unexpected(urlError(code));
  // libcurl allocated the text, so it is copied out and handed back through curl_free.
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace service::detail
