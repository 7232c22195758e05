#pragma once
// Errors are values: a failing operation returns an Error holding the complete
// text meant for whoever reports it.

#include <expected>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}

  const std::string& text() const { return message; }
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// A result that carries nothing but success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}

inline Status ok() { return {}; }

}  // namespace base

// Early return of the error of an expected-like value.
#define SORVANE_TRY(expr)                                  \
  do {                                                     \
    if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
  } while (0)
