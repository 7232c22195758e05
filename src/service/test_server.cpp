/*
 * Runs test servers on background threads, one thread per server object. LocalServer leaves
 * parsing and routing to httplib and records requests under a mutex, so a test can read them while
 * it serves. RawServer takes one connection, gathers bytes until the request is whole or reading
 * stops, then sends its fixed reply. Its received_ has no lock: joining the thread is what makes
 * it readable. Setup failures abort the process.
 */
#include "service/test_server.h"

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
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
  // does not match.
  const std::string key = "\r\ncontent-length:";
  const size_t at = head.find(key);
  const size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + key.size(), nullptr, 10);
  // With 40 bytes before the blank line and a length of 5, the request is whole at 49 bytes.
  return received.size() >= headEnd + 4 + length;
}

}  // namespace

std::string SeenRequest::get(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool LocalServer::httpsAvailable() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

LocalServer::LocalServer(const Routes& routes, Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    server_ = std::make_unique<httplib::SSLServer>(testCertificatePath().c_str(), testKeyPath().c_str());
#else
    giveUp("test server: built without a TLS library, ask LocalServer::httpsAvailable() first");
#endif
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Runs once the body is read and before the answer is written, so a
  // client that has its answer finds its request recorded.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{req.method, req.target, req.headers, req.body});
  });
  // Routes go in before the port is bound, so no request can arrive ahead of them.
  routes(*server_);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) giveUp("test server: no port to bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the loop runs would be lost, and the join would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  // The thread uses server_, mutex_ and seen_, so it must end before they are destroyed.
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

RawServer::RawServer(std::string reply)
    : listener_([] {
        auto opened = platform::LoopbackListener::open();
        if (!opened) giveUp(("raw test server: " + opened.error().text()).c_str());
        return std::move(*opened);
      }()),
      reply_(std::move(reply)) {
  thread_ = std::thread([this] { serveOne(); });
}

RawServer::~RawServer() {
  // Comes before the join, as the thread may still be in accept() for a client that never came.
  listener_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string RawServer::url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

std::string RawServer::received() {
  // The check allows repeated calls, since a thread can be joined only once.
  if (thread_.joinable()) thread_.join();
  return received_;
}

void RawServer::serveOne() {
  auto connection = listener_.accept();
  if (!connection) return;
  while (!requestComplete(received_) && connection->receiveSome(received_)) {
  }
  // Also reached when reading stopped early, so a partial request still gets the reply.
  connection->sendAll(reply_);
}

std::string testCertificatePath() { return SORVANE_FIXTURES_DIR "/test_server.crt"; }
std::string testKeyPath() { return SORVANE_FIXTURES_DIR "/test_server.key"; }
std::string testCertificateDir() { return SORVANE_FIXTURES_DIR "/test_ca_dir"; }

}  // namespace service::testing
