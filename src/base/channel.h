#pragma once
// An unbuffered channel between two threads: a send completes only when a
// receiver has taken the value, as in a rendezvous.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

template <class T>
class Chan {
 public:
  Chan() = default;
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  // Blocks until a receiver has taken the value.
  void send(T value) {
    std::unique_lock lock(mu_);
    // One sender at a time hands over its value.
    senderTurn_.wait(lock, [&] { return !slot_.has_value(); });
    slot_ = std::move(value);
    const uint64_t ticket = ++sent_;
    valueReady_.notify_all();
    taken_.wait(lock, [&] { return received_ >= ticket; });
  }

  // Blocks until a sender hands over a value.
  T receive() {
    std::unique_lock lock(mu_);
    valueReady_.wait(lock, [&] { return slot_.has_value(); });
    return takeLocked();
  }

  // Waits at most `timeout`; nothing when no sender came in time. A sender
  // that comes later keeps waiting for the next receiver. A timeout that
  // reaches past the clock's range waits without end.
  template <class Rep, class Period>
  std::optional<T> receiveFor(std::chrono::duration<Rep, Period> timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(Clock::time_point::max() - now);
    if (timeout >= room) return receiveUntil(Clock::time_point::max());
    return receiveUntil(now + std::chrono::duration_cast<Clock::duration>(timeout));
  }

  std::optional<T> receiveUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    if (!valueReady_.wait_until(lock, deadline, [&] { return slot_.has_value(); })) {
      return std::nullopt;
    }
    return takeLocked();
  }

 private:
  T takeLocked() {
    T value = std::move(*slot_);
    slot_.reset();
    ++received_;
    taken_.notify_all();
    senderTurn_.notify_one();
    return value;
  }

  std::mutex mu_;
  std::condition_variable valueReady_;
  std::condition_variable taken_;
  std::condition_variable senderTurn_;
  std::optional<T> slot_;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
};

}  // namespace base
