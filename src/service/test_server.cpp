#include "service/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace service::testing {
namespace {

[[noreturn]] void giveUp(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// Whether `received` holds the headers and the whole body they announce.
bool requestComplete(const std::string& received) {
  const size_t headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  std::string head = received.substr(0, headEnd);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = "\r\ncontent-length:";
  const size_t at = head.find(key);
  const size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + key.size(), nullptr, 10);
  return received.size() >= headEnd + 4 + length;
}

}  // namespace

std::string SeenRequest::get(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

LocalServer::LocalServer(const Routes& routes, Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
    server_ = std::make_unique<httplib::SSLServer>(testCertificatePath().c_str(), testKeyPath().c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Runs once the body is read and before the answer is written, so a
  // client that has its answer finds its request recorded.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{req.method, req.target, req.headers, req.body});
  });
  routes(*server_);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) giveUp("test server: no port to bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the loop runs would be lost, and the join would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  server_->stop();
  thread_.join();
}

std::string LocalServer::url() const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> LocalServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (listener_ < 0 || ::bind(listener_, generic, length) != 0 || ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, generic, &length) != 0) {
    giveUp("raw test server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serveOne(); });
}

RawServer::~RawServer() {
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawServer::received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void RawServer::serveOne() {
  const int connection = ::accept(listener_, nullptr, nullptr);
  if (connection < 0) return;
  char buffer[4096];
  while (!requestComplete(received_)) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received_.append(buffer, static_cast<size_t>(n));
  }
  for (size_t sent = 0; sent < reply_.size();) {
    const ssize_t n = ::send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(connection, SHUT_RDWR);
  ::close(connection);
}

std::string testCertificatePath() { return SORVANE_FIXTURES_DIR "/test_server.crt"; }
std::string testKeyPath() { return SORVANE_FIXTURES_DIR "/test_server.key"; }
std::string testCertificateDir() { return SORVANE_FIXTURES_DIR "/test_ca_dir"; }

}  // namespace service::testing
