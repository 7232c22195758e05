#pragma once
// TCP on 127.0.0.1 at the level of bytes, for the servers of the tests that
// must answer with exactly the bytes they choose, broken ones included.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

class LoopbackConnection {
 public:
  explicit LoopbackConnection(std::intptr_t socket) : socket_(socket) {}
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&&) = delete;
  // Shuts both directions down and closes.
  ~LoopbackConnection();

  // Appends what arrives next; false at the end of the stream or on error.
  bool receiveSome(std::string& into);
  // Sends every byte; false when the peer went away first.
  bool sendAll(std::string_view bytes);

 private:
  std::intptr_t socket_;
};

class LoopbackListener {
 public:
  // Listens on a free port of 127.0.0.1.
  static base::Result<LoopbackListener> open();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  ~LoopbackListener();

  int port() const { return port_; }
  // Waits for the next connection; nothing once stopped.
  std::optional<LoopbackConnection> accept();
  // Wakes an accept() waiting in another thread, and every later one
  // returns nothing.
  void stop();

 private:
  LoopbackListener(std::intptr_t socket, int port) : socket_(socket), port_(port) {}
  // stop() may run while another thread waits in accept().
  std::atomic<std::intptr_t> socket_;
  int port_;
};

}  // namespace platform
