#pragma once
// Owning wrappers of libcurl's easy handle, header list and URL handle.
// Only the service client includes this header: nothing else sees libcurl.

#include <curl/curl.h>

#include <string>

#include "base/error.h"

namespace service::detail {

class CurlEasy {
 public:
  // A fresh handle; fails when libcurl cannot make one.
  static base::Result<CurlEasy> Create();

  CurlEasy(CurlEasy&& other) noexcept;
  CurlEasy& operator=(CurlEasy&& other) noexcept;
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  ~CurlEasy();

  CURL* get() const { return handle_; }

  // curl_easy_setopt, with libcurl's refusal as an error naming the option.
  template <class T>
  base::Status set(CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle_, option, value);
    if (code == CURLE_OK) return base::ok();
    return optionError(option, code);
  }

 private:
  explicit CurlEasy(CURL* handle) : handle_(handle) {}
  static base::Status optionError(CURLoption option, CURLcode code);

  CURL* handle_ = nullptr;
};

class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  CurlHeaderList(CurlHeaderList&& other) noexcept;
  CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;
  ~CurlHeaderList();

  // Appends one line as libcurl reads it: "Name: value", "Name;" for an
  // empty value, "Name:" to suppress a header libcurl would add itself.
  base::Status append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// A URL as libcurl reads it, for following redirects the way its own
// transfers read URLs.
class CurlUrl {
 public:
  // Reads an absolute URL.
  static base::Result<CurlUrl> Parse(const std::string& url);

  CurlUrl(CurlUrl&& other) noexcept;
  CurlUrl& operator=(CurlUrl&& other) noexcept;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  ~CurlUrl();

  // Replaces the URL by `reference` resolved against it; a relative
  // reference keeps what it does not name.
  base::Status resolve(const std::string& reference);
  // One part; the port with the scheme's default when none is written.
  base::Result<std::string> get(CURLUPart part) const;

 private:
  explicit CurlUrl(CURLU* handle) : handle_(handle) {}

  CURLU* handle_ = nullptr;
};

}  // namespace service::detail
