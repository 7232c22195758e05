#include "sim/connections.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/strings.h"

namespace sim {

void StopSignal::raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

bool StopSignal::sleepFor(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, span, [this] { return raised_; });
}

size_t raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait looks at the stop signal.
constexpr auto kSlice = std::chrono::milliseconds(50);
constexpr size_t kReadChunk = 16 * 1024;
// Files the simulator keeps open besides its connections.
constexpr size_t kOtherFiles = 64;
// How long a connection refused for its head may go on sending before it
// is closed: long enough for a client to finish and read the refusal.
constexpr auto kLinger = std::chrono::seconds(2);

// Each job is a connection with data to read, or one just accepted: a
// worker is started whenever a job finds none waiting, up to the limit,
// and kept for later jobs. Starting hundreds up front would cost every
// short-lived simulator of the tests a fifth of a second.
class GrowingPool {
 public:
  explicit GrowingPool(size_t limit) : limit_(limit) {}
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (waiting_ < jobs_.size() && workers_.size() < limit_) {
      try {
        workers_.emplace_back([this] { work(); });
        return;
      } catch (const std::system_error&) {
        // Out of threads: the job waits for a worker that has one.
      }
    }
    ready_.notify_one();
  }

  // The jobs queued still run.
  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++waiting_;
      ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --waiting_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t waiting_ = 0;
  bool stopping_ = false;
};

enum class Wait { Ready, TimedOut, Stopped, Failed };

// Waits for `events` on `fd` until `deadline`, looking at the stop signal
// between slices; readiness wins over a stop raised meanwhile.
Wait waitFor(int fd, short events, Clock::time_point deadline, const StopSignal& stop) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto slice = std::clamp<std::chrono::milliseconds>(left, std::chrono::milliseconds(0), kSlice);
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(slice.count()));
    if (ready > 0) return Wait::Ready;
    if (ready < 0 && errno != EINTR) return Wait::Failed;
    if (stop.raised()) return Wait::Stopped;
    if (Clock::now() >= deadline) return Wait::TimedOut;
  }
}

bool readableNow(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0;
}

std::string numericAddress(const sockaddr_storage& address, socklen_t length, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    port = -1;
    return "";
  }
  port = std::atoi(service);
  return host;
}

// Whether a header line names the Range header, as the library would key it.
bool isRangeLine(std::string_view line) {
  const auto colon = line.find(':');
  return colon != std::string_view::npos && base::equalFoldAscii(line.substr(0, colon), "range");
}

}  // namespace

// One client's socket, its TLS session, and what arrived ahead of use.
struct Connection {
  Connection(int socket, std::atomic<size_t>& open) : fd(socket), openCount(open) { ++openCount; }
  ~Connection() {
    if (ssl != nullptr) {
      if (secured) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    --openCount;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  size_t buffered() const { return input.size() - consumed; }
  bool hasPending() const { return buffered() > 0 || (ssl != nullptr && SSL_pending(ssl) > 0); }

  const int fd;
  std::atomic<size_t>& openCount;
  SSL* ssl = nullptr;
  bool secured = false;
  std::string input;
  size_t consumed = 0;
  // What reading gave once the peer ended or failed: 0 or -1, then always.
  std::optional<ssize_t> ended;
  size_t served = 0;
  Clock::time_point idleSince;
};

class ConnectionHub::Impl {
 public:
  Impl(RequestHandler& handler, StopSignal& stop, ConnectionLimits limits, SSL_CTX* tls)
      : handler_(handler), stop_(stop), limits_(limits), tls_(tls), pool_(limits.maxWorkers) {
    if (limits_.maxConnections == 0) {
      rlimit files{};
      const size_t open = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                              ? static_cast<size_t>(files.rlim_cur)
                              : size_t{1} << 20;
      limits_.maxConnections = open > 2 * kOtherFiles ? open - kOtherFiles : kOtherFiles;
    }
  }

  ~Impl() { shutdown(); }

  void start() {
    std::lock_guard lock(mutex_);
    if (watcher_.joinable() || closing_) return;
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    watcher_ = std::thread([this] { watch(); });
  }

  void enqueue(std::function<void()> job) { pool_.enqueue(std::move(job)); }

  // Ends every connection; the listener accepts no more by now.
  void shutdown() {
    stop_.raise();
    std::list<std::shared_ptr<Connection>> idle;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      idle.swap(idle_);
      byFd_.clear();
    }
    if (watcher_.joinable()) watcher_.join();
    idle.clear();
    pool_.shutdown();
    std::lock_guard lock(mutex_);
    if (epoll_ >= 0) ::close(epoll_);
    epoll_ = -1;
  }

  void adopt(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    auto connection = std::make_shared<Connection>(fd, open_);
    if (open_ > limits_.maxConnections) closeLongestIdle();
    if (readableNow(fd)) {
      serve(std::move(connection));
    } else {
      park(std::move(connection));
    }
  }

  // Reads into `into` what arrives next, waiting until `deadline`; what
  // recv gives: the count, 0 at the end, -1 on failure.
  ssize_t receive(Connection& c, char* into, size_t size, Clock::time_point deadline) {
    for (;;) {
      short want = POLLIN;
      if (c.ssl != nullptr) {
        const int n = SSL_read(c.ssl, into, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
        if (n > 0) return n;
        const int error = SSL_get_error(c.ssl, n);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error == SSL_ERROR_WANT_WRITE) {
          want = POLLOUT;
        } else if (error != SSL_ERROR_WANT_READ) {
          return -1;
        }
      } else {
        const ssize_t n = ::recv(c.fd, into, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      }
      if (waitFor(c.fd, want, deadline, stop_) != Wait::Ready) return -1;
    }
  }

  // Sends all of `bytes` unless the peer stops taking them in time.
  bool sendAll(Connection& c, std::string_view bytes) {
    const auto deadline = Clock::now() + limits_.writeTimeout;
    while (!bytes.empty()) {
      short want = POLLOUT;
      if (c.ssl != nullptr) {
        const int n = SSL_write(c.ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
        if (n > 0) {
          bytes.remove_prefix(static_cast<size_t>(n));
          continue;
        }
        const int error = SSL_get_error(c.ssl, n);
        if (error == SSL_ERROR_WANT_READ) {
          want = POLLIN;
        } else if (error != SSL_ERROR_WANT_WRITE) {
          return false;
        }
      } else {
        const ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
          bytes.remove_prefix(static_cast<size_t>(n));
          continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      }
      if (waitFor(c.fd, want, deadline, stop_) != Wait::Ready) return false;
    }
    return true;
  }

  // Reads more into the connection's buffer; false once the peer ended.
  bool fill(Connection& c, Clock::time_point deadline) {
    if (c.ended) return false;
    if (c.consumed == c.input.size()) {
      c.input.clear();
      c.consumed = 0;
    }
    const size_t had = c.input.size();
    c.input.resize(had + kReadChunk);
    const ssize_t n = receive(c, c.input.data() + had, kReadChunk, deadline);
    c.input.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n <= 0) c.ended = n;
    return n > 0;
  }

  Clock::time_point readDeadline() const { return Clock::now() + limits_.readTimeout; }
  Clock::time_point writeDeadline() const { return Clock::now() + limits_.writeTimeout; }
  const StopSignal& stop() const { return stop_; }

 private:
  enum class Head { Whole, TooLarge, Nothing, Cut };

  // Reads until the buffer holds the next request's head: its request line,
  // then header lines up to the first empty one (CR LF), as the library
  // reads them. Range lines are taken out of it.
  Head readHead(Connection& c) {
    c.input.erase(0, c.consumed);
    c.consumed = 0;
    const auto deadline = readDeadline();
    for (;;) {
      const std::string_view waiting = c.input;
      const size_t firstEnd = waiting.find('\n');
      size_t end = std::string_view::npos;
      if (firstEnd != std::string_view::npos) {
        const size_t blank = waiting.find("\n\r\n", firstEnd);
        if (blank != std::string_view::npos) end = blank + 3;
      }
      if (end != std::string_view::npos && end <= limits_.maxHead) {
        dropRangeLines(c, firstEnd + 1, end);
        return Head::Whole;
      }
      if (waiting.size() > limits_.maxHead) return Head::TooLarge;
      if (!fill(c, deadline)) return c.buffered() == 0 ? Head::Nothing : Head::Cut;
    }
  }

  // The header lines lie between `from` and `to` of the buffer.
  static void dropRangeLines(Connection& c, size_t from, size_t to) {
    const std::string_view head = std::string_view(c.input).substr(from, to - from);
    std::string kept;
    bool dropped = false;
    for (size_t start = 0; start < head.size();) {
      const size_t lineEnd = head.find('\n', start);
      const size_t next = lineEnd == std::string_view::npos ? head.size() : lineEnd + 1;
      const std::string_view line = head.substr(start, next - start);
      if (isRangeLine(line)) {
        dropped = true;
      } else {
        kept += line;
      }
      start = next;
    }
    if (dropped) c.input.replace(from, to - from, kept);
  }

  void refuseHead(Connection& c) {
    const std::string_view waiting = std::string_view(c.input).substr(c.consumed);
    const size_t lineEnd = waiting.find('\n');
    std::string_view requestLine;
    if (lineEnd != std::string_view::npos && lineEnd < limits_.maxHead) {
      requestLine = waiting.substr(0, lineEnd);
      if (requestLine.ends_with('\r')) requestLine.remove_suffix(1);
    }
    handler_.refuseHead(requestLine, [this, &c](std::string_view answer) { sendAll(c, answer); });
    c.input.clear();
    c.consumed = 0;
    // The rest of the flood is read and dropped, so that closing does not
    // reset the connection before the client has read the answer.
    if (c.ssl != nullptr) SSL_shutdown(c.ssl);
    ::shutdown(c.fd, SHUT_WR);
    const auto until = Clock::now() + kLinger;
    char scrap[kReadChunk];
    while (waitFor(c.fd, POLLIN, until, stop_) == Wait::Ready) {
      const ssize_t n = ::recv(c.fd, scrap, sizeof scrap, 0);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
  }

  bool handshake(Connection& c) {
    c.ssl = SSL_new(tls_);
    if (c.ssl == nullptr || SSL_set_fd(c.ssl, c.fd) != 1) return false;
    const auto deadline = readDeadline();
    for (;;) {
      const int done = SSL_accept(c.ssl);
      if (done == 1) {
        c.secured = true;
        return true;
      }
      const int error = SSL_get_error(c.ssl, done);
      short want = 0;
      if (error == SSL_ERROR_WANT_READ) {
        want = POLLIN;
      } else if (error == SSL_ERROR_WANT_WRITE) {
        want = POLLOUT;
      } else {
        return false;
      }
      if (waitFor(c.fd, want, deadline, stop_) != Wait::Ready) return false;
    }
  }

  void serve(std::shared_ptr<Connection> c);

  void park(std::shared_ptr<Connection> c) {
    c->idleSince = Clock::now();
    std::lock_guard lock(mutex_);
    if (closing_ || epoll_ < 0) return;
    const int fd = c->fd;
    idle_.push_back(std::move(c));
    byFd_[fd] = std::prev(idle_.end());
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) forget(fd);
  }

  // Takes a parked connection out of the watch; under the lock.
  std::shared_ptr<Connection> forget(int fd) {
    auto found = byFd_.find(fd);
    if (found == byFd_.end()) return nullptr;
    auto c = std::move(*found->second);
    idle_.erase(found->second);
    byFd_.erase(found);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    return c;
  }

  void closeLongestIdle() {
    std::shared_ptr<Connection> oldest;
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) oldest = forget(idle_.front()->fd);
  }

  // Hands connections with data to workers and closes those idle too long.
  void watch() {
    std::vector<epoll_event> events(256);
    while (!stop_.raised()) {
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(kSlice.count()));
      std::vector<std::shared_ptr<Connection>> ready;
      std::vector<std::shared_ptr<Connection>> expired;
      {
        std::lock_guard lock(mutex_);
        if (closing_) return;
        for (int i = 0; i < n; ++i) {
          if (auto c = forget(events[static_cast<size_t>(i)].data.fd)) ready.push_back(std::move(c));
        }
        const auto now = Clock::now();
        while (!idle_.empty() && now - idle_.front()->idleSince > limits_.keepAlive) {
          expired.push_back(forget(idle_.front()->fd));
        }
      }
      for (auto& c : ready) {
        pool_.enqueue([this, c] { serve(c); });
      }
    }
  }

  RequestHandler& handler_;
  StopSignal& stop_;
  ConnectionLimits limits_;
  SSL_CTX* const tls_;
  GrowingPool pool_;
  std::atomic<size_t> open_{0};
  std::mutex mutex_;
  bool closing_ = false;
  int epoll_ = -1;
  std::thread watcher_;
  // Parked connections, the one idle longest first.
  std::list<std::shared_ptr<Connection>> idle_;
  std::unordered_map<int, std::list<std::shared_ptr<Connection>>::iterator> byFd_;
};

namespace {

// The library's view of a connection while it serves one request.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(ConnectionHub::Impl& hub, Connection& c) : hub_(hub), c_(c) {}

  bool is_readable() const override {
    return c_.hasPending() || waitFor(c_.fd, POLLIN, hub_.readDeadline(), hub_.stop()) == Wait::Ready;
  }
  bool is_writable() const override {
    return waitFor(c_.fd, POLLOUT, hub_.writeDeadline(), hub_.stop()) == Wait::Ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (c_.buffered() == 0 && !hub_.fill(c_, hub_.readDeadline())) return c_.ended.value_or(-1);
    const size_t n = std::min(size, c_.buffered());
    std::copy_n(c_.input.data() + c_.consumed, n, ptr);
    c_.consumed += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    return hub_.sendAll(c_, std::string_view(ptr, size)) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = -1;
    if (getpeername(c_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = numericAddress(address, length, port);
    }
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = -1;
    if (getsockname(c_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = numericAddress(address, length, port);
    }
  }

  socket_t socket() const override { return c_.fd; }

 private:
  ConnectionHub::Impl& hub_;
  Connection& c_;
};

// The listener's queue: its jobs run on the hub's workers, and its end is
// the hub's.
class HubQueue final : public httplib::TaskQueue {
 public:
  explicit HubQueue(ConnectionHub::Impl& hub) : hub_(hub) { hub_.start(); }
  void enqueue(std::function<void()> job) override { hub_.enqueue(std::move(job)); }
  void shutdown() override { hub_.shutdown(); }

 private:
  ConnectionHub::Impl& hub_;
};

}  // namespace

// Serves requests while they come without a pause, then parks the
// connection until the next one.
void ConnectionHub::Impl::serve(std::shared_ptr<Connection> c) {
  if (tls_ != nullptr && !c->secured && !handshake(*c)) return;
  for (;;) {
    if (stop_.raised()) return;
    switch (readHead(*c)) {
      case Head::Nothing:
        return;
      case Head::TooLarge:
        return refuseHead(*c);
      case Head::Whole:
      case Head::Cut:
        break;
    }
    ConnectionStream stream(*this, *c);
    const bool last = c->served + 1 >= limits_.maxRequests || stop_.raised();
    bool closed = false;
    const bool kept = handler_.serveRequest(stream, last, closed);
    ++c->served;
    if (!kept || closed || last || c->ended) return;
    if (c->hasPending() || readableNow(c->fd)) continue;
    return park(std::move(c));
  }
}

ConnectionHub::ConnectionHub(RequestHandler& handler, StopSignal& stop, ConnectionLimits limits,
                             SSL_CTX* tls)
    : impl_(std::make_unique<Impl>(handler, stop, limits, tls)) {}

ConnectionHub::~ConnectionHub() = default;

httplib::TaskQueue* ConnectionHub::newTaskQueue() { return new HubQueue(*impl_); }

void ConnectionHub::adopt(int socket) { impl_->adopt(socket); }

}  // namespace sim
