/*
 * Implements the loopback connection and listener with POSIX sockets. open() creates a listening
 * socket, accept() hands out connections that own their descriptors, and the destructors close
 * what is still owned. stop() only shuts the listener down; its descriptor stays open until the
 * destructor runs, so stop the listener and let a waiting accept() return before destroying it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/loopback.h"

namespace platform {
namespace {

// Marks an object whose socket was moved away, so that its destructor closes nothing.
constexpr std::intptr_t kNone = -1;

int fd(std::intptr_t socket) { return static_cast<int>(socket); }

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : socket_(other.socket_) {
  other.socket_ = kNone;
}

LoopbackConnection::~LoopbackConnection() {
  if (socket_ == kNone) return;
  ::shutdown(fd(socket_), SHUT_RDWR);
  ::close(fd(socket_));
}

bool LoopbackConnection::receiveSome(std::string& into) {
  char buffer[4096];
  ssize_t n;
  // A signal can interrupt the wait without any fault in the connection, so the call is repeated.
  // Zero means the peer has finished sending.
  do n = ::recv(fd(socket_), buffer, sizeof buffer, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

bool LoopbackConnection::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // closed peer would raise SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

base::Result<LoopbackListener> LoopbackListener::open() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return base::fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  // The port was left at zero, so bind picks a free one and getsockname writes it back into
  // address.
  if (::bind(listener, generic, length) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, generic, &length) != 0) {
    // Copied before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(listener);
    return base::fail("listen on 127.0.0.1: " + why);
  }
  return LoopbackListener(listener, ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : socket_(other.socket_.exchange(kNone)), port_(other.port_) {}

LoopbackListener::~LoopbackListener() {
  if (socket_ != kNone) ::close(fd(socket_));
}

std::optional<LoopbackConnection> LoopbackListener::accept() {
  int connection;
  do connection = ::accept(fd(socket_), nullptr, nullptr);
  while (connection < 0 && errno == EINTR);
  if (connection < 0) return std::nullopt;
  return LoopbackConnection(connection);
}

// A shut-down listener wakes its accept(); closing it alone would not.
void LoopbackListener::stop() { ::shutdown(fd(socket_), SHUT_RDWR); }

}  // namespace platform
