#pragma once
// Test helper: a FIFO that no one writes to (POSIX), and a way to run a
// reader that may wait for a writer without the test waiting for ever.

#include <chrono>
#include <future>
#include <optional>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testing_support {

#ifndef _WIN32
// Makes a FIFO at `path`; false when that failed.
inline bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
#endif

// What `read` returns, run on a thread of its own; nothing when it has not
// returned within `limit`. Then a writer opens `path`, should it be a FIFO,
// and lets a reader waiting there go, so that the test can end.
template <class Read>
auto returnsPromptly(const std::string& path, Read read,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) -> std::optional<decltype(read())> {
  auto reading = std::async(std::launch::async, read);
  if (reading.wait_for(limit) == std::future_status::ready) return reading.get();
#ifndef _WIN32
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
#else
  (void)path;
#endif
  reading.wait();
  return std::nullopt;
}

}  // namespace testing_support
