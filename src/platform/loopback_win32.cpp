/*
 * Implements the loopback connection and listener with Winsock, which open() starts up before it
 * creates the first socket. Connections own the sockets that accept() returns and close them when
 * destroyed. The listener's atomic handle is shared between the thread in accept() and the one
 * calling stop(): stop() swaps it for kNone and closes the old handle, which ends the wait.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/loopback.h"

namespace platform {
namespace {

constexpr std::intptr_t kNone = static_cast<std::intptr_t>(INVALID_SOCKET);

SOCKET handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

// The static is initialised once, even with several threads calling, and its result is kept, so a
// failed start is not tried again.
bool startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

std::string lastError() { return "error " + std::to_string(::WSAGetLastError()); }

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : socket_(other.socket_) {
  // Without this the moved-from object would close the socket its successor now owns.
  other.socket_ = kNone;
}

LoopbackConnection::~LoopbackConnection() {
  if (socket_ == kNone) return;
  ::shutdown(handle(socket_), SD_BOTH);
  ::closesocket(handle(socket_));
}

bool LoopbackConnection::receiveSome(std::string& into) {
  char buffer[4096];
  const int n = ::recv(handle(socket_), buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

bool LoopbackConnection::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // Winsock takes the length as an int, so each call offers at most 1048576 bytes. 3000000 bytes
    // need at least three calls.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
    const int n = ::send(handle(socket_), bytes.data(), chunk, 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

base::Result<LoopbackListener> LoopbackListener::open() {
  if (!startWinsock()) return base::fail("WSAStartup: " + lastError());
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return base::fail("socket: " + lastError());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(listener, generic, length) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, generic, &length) != 0) {
    // Read before closesocket, which may replace the last error.
    const std::string why = lastError();
    ::closesocket(listener);
    return base::fail("listen on 127.0.0.1: " + why);
  }
  return LoopbackListener(static_cast<std::intptr_t>(listener), ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : socket_(other.socket_.exchange(kNone)), port_(other.port_) {}

// Does nothing more after an earlier stop() or a move, as the handle is then already kNone.
LoopbackListener::~LoopbackListener() { stop(); }

std::optional<LoopbackConnection> LoopbackListener::accept() {
  // After stop() the handle is INVALID_SOCKET, so a later call fails at once and returns nothing.
  const SOCKET connection = ::accept(handle(socket_), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return std::nullopt;
  return LoopbackConnection(static_cast<std::intptr_t>(connection));
}

// Shutting a listening socket down does not wake its accept() here:
// closing it does.
void LoopbackListener::stop() {
  // The exchange lets just one caller obtain the handle, so stop() followed by the destructor
  // closes it once.
  const std::intptr_t socket = socket_.exchange(kNone);
  if (socket != kNone) ::closesocket(handle(socket));
}

}  // namespace platform
