#pragma once
// Owning wrappers of libcurl's easy handle and header list. Only the
// service client includes this header: nothing else sees libcurl.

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

}  // namespace service::detail
