#pragma once
// The simulator's connections below HTTP. The library keeps every header
// line of a request, and a line of any length, in memory, answers Range
// headers with parts of the body, and holds a worker for each connection
// that waits for its next request. So the hub reads each request's head
// itself, within a bound and without its Range lines, before the library
// parses it; and a connection between requests is watched by one thread
// instead of a worker, so that idle clients never keep a new request
// waiting. Linux only, like the rest of the simulator.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace httplib {
class Stream;
class TaskQueue;
}  // namespace httplib

using SSL_CTX = struct ssl_ctx_st;

namespace sim {

// Raised once, when the simulator stops: every wait of a request or a
// connection ends early then.
class StopSignal {
 public:
  void raise();
  bool raised() const;
  // Waits `span` unless raised first; false when raised.
  bool sleepFor(std::chrono::milliseconds span);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// What the HTTP layer does with the requests of a connection.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Serves the request whose head waits in `stream`; `last` asks to close
  // the connection after it. False, or `closed` set, ends the connection.
  virtual bool serveRequest(httplib::Stream& stream, bool last, bool& closed) = 0;
  // Answers, through `send`, a request whose head went past the bound;
  // `requestLine` is its first line without the line end, or empty when
  // that line alone went past it.
  virtual void refuseHead(std::string_view requestLine,
                          const std::function<void(std::string_view)>& send) = 0;
};

struct ConnectionLimits {
  // The request line and the header lines together.
  size_t maxHead = 64 * 1024;
  std::chrono::milliseconds readTimeout{5000};
  std::chrono::milliseconds writeTimeout{5000};
  // How long a connection may wait for its next request.
  std::chrono::milliseconds keepAlive{5000};
  // Requests one connection may carry.
  size_t maxRequests = 5;
  size_t maxWorkers = 1024;
  // Connections open at once; when a new one would pass it, the one idle
  // longest is closed. 0 takes it from the limit of open files.
  size_t maxConnections = 0;
};

class ConnectionHub {
 public:
  // `tls` set: every connection starts with a TLS handshake.
  ConnectionHub(RequestHandler& handler, StopSignal& stop, ConnectionLimits limits, SSL_CTX* tls);
  ~ConnectionHub();
  ConnectionHub(const ConnectionHub&) = delete;
  ConnectionHub& operator=(const ConnectionHub&) = delete;

  // The task queue of the library's listener, owned by the caller; its
  // shutdown raises the stop signal and closes every connection.
  httplib::TaskQueue* newTaskQueue();
  // Takes over a socket the listener accepted; runs on one of its tasks.
  void adopt(int socket);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Raises this process's limit of open files as far as it may go; the new
// limit. Each connection, idle or not, takes one.
size_t raiseOpenFileLimit();

}  // namespace sim
