#pragma once
// What a command task hands back to the dispatcher. A command either runs
// to its end or stops early for one of two reasons:
//   - an error, which the dispatcher says through the UI before the
//     process ends with status 1;
//   - an ending of the command's own (the option listing, missing values,
//     an answer that cannot be read), which goes out as it stands.

#include <exception>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "base/ending.h"
#include "base/error.h"

namespace commands {

class Stop {
 public:
  Stop(base::Error error) : reason_(std::move(error)) {}     // implicit on purpose
  Stop(base::Ending ending) : reason_(std::move(ending)) {}  // implicit on purpose

  // Exactly one of the two is set.
  const base::Error* error() const { return std::get_if<base::Error>(&reason_); }
  const base::Ending* ending() const { return std::get_if<base::Ending>(&reason_); }

 private:
  std::variant<base::Error, base::Ending> reason_;
};

using Outcome = std::expected<void, Stop>;

// A value, or the ending that stops the command before it gets one.
template <class T>
using OrEnding = std::expected<T, base::Ending>;

// The ending of a task whose work threw, for its catch-all (call it only
// there): status 1 and "Unexpected error: " with the exception's text on
// standard error. An exception that left the task would end the process
// without a word.
inline base::Ending endingOfEscapedException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return base::Ending(1, "Unexpected error: " + std::string(e.what()) + "\n", base::Stream::Error);
  } catch (...) {
    return base::Ending(1, "Unexpected error: an exception of unknown type\n", base::Stream::Error);
  }
}

}  // namespace commands
