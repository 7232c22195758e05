#pragma once
// Servers on 127.0.0.1 for the tests of the service client and its
// callers: an HTTP or HTTPS server with routes, and a raw one that keeps
// the bytes of the request it got and answers with fixed bytes.

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback.h"

namespace service::testing {

// A request as a route saw it.
struct SeenRequest {
  std::string method;
  std::string path;  // as sent, query included
  httplib::Headers headers;
  std::string body;

  bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string get(const std::string& name) const;
};

class LocalServer {
 public:
  using Routes = std::function<void(httplib::Server&)>;
  enum class Scheme { Http, Https };

  // Whether this build can serve HTTPS: the Windows build has no TLS
  // library for servers.
  static bool httpsAvailable();

  // Binds a free port, installs the routes and serves until dropped.
  explicit LocalServer(const Routes& routes, Scheme scheme = Scheme::Http);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https), no trailing "/".
  std::string url() const;
  // Every request received so far, in order.
  std::vector<SeenRequest> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  Scheme scheme_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// Accepts one connection, reads one request (headers and the body its
// Content-Length announces), writes `reply` and closes.
class RawServer {
 public:
  explicit RawServer(std::string reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url() const;
  // The request's bytes; waits until the exchange is over.
  std::string received();

 private:
  void serveOne();

  platform::LoopbackListener listener_;
  std::string reply_;
  std::string received_;
  std::thread thread_;
};

// Paths of the committed test certificate and its key, and of a directory
// holding the certificate in the layout of SSL_CERT_DIR.
std::string testCertificatePath();
std::string testKeyPath();
std::string testCertificateDir();

}  // namespace service::testing
