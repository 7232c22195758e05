#pragma once
// The simulator's HTTP face: the service's routes over an Engine, bearer
// tokens, error records, one log line per request, faults and the admin
// routes under /admin/.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sim/connections.h"
#include "sim/engine.h"
#include "sim/faults.h"

namespace httplib {
class Server;
class Stream;
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 0;
  // Accepted bearer tokens; empty accepts any non-empty token.
  std::vector<std::string> tokens;
  // The web page's address the info call reports. Unset: the simulator's
  // own page at /ui/; empty: no page is served or reported.
  std::optional<std::string> uiEndpoint;
  // Both set: serve HTTPS.
  std::string certFile;
  std::string keyFile;
  // Receives one line per request; none logs nothing.
  std::function<void(const std::string&)> log;
  // Connections open at once before the one idle longest is closed; 0
  // takes it from the limit of open files.
  size_t maxConnections = 0;
};

class HubbedHttp;

class Server final : private RequestHandler {
 public:
  Server(Engine& engine, FaultTable& faults, ServerSettings settings);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the port (a free one for 0) and answers with it.
  base::Result<int> bind();
  // Serves until stop(); call after bind().
  void serve();
  // Safe from any thread, also before serve() has started.
  void stop();
  bool isRunning() const;
  bool isHttps() const;
  // What the info call reports as the web page's address; call after bind().
  std::string uiAddress() const;

 private:
  void install();
  void dispatch(const httplib::Request& req, httplib::Response& res);
  void handleAdmin(const httplib::Request& req, httplib::Response& res,
                   const std::vector<std::string>& segments);
  void handlePage(const httplib::Request& req, httplib::Response& res,
                  const std::vector<std::string>& segments, const std::string& query);
  bool servesPage() const;
  bool applyFault(const httplib::Request& req, httplib::Response& res, const std::string& path);
  bool authorized(const httplib::Request& req) const;
  // The rule of the routes beside the API: with tokens of its own, the
  // simulator asks for one of them; without, for none.
  bool admitted(const httplib::Request& req) const;
  bool serveRequest(httplib::Stream& stream, bool last, bool& closed) override;
  void refuseHead(std::string_view requestLine,
                  const std::function<void(std::string_view)>& send) override;

  Engine& engine_;
  FaultTable& faults_;
  ServerSettings settings_;
  // The bound port, once bind() has found it.
  int port_ = 0;
  StopSignal stop_;
  std::unique_ptr<HubbedHttp> http_;
  // The library's face of http_.
  httplib::Server* server_ = nullptr;
  std::unique_ptr<ConnectionHub> hub_;
  // Requests taken in whose log line is not written yet.
  std::atomic<int64_t> unlogged_{0};
};

}  // namespace sim
