#include "sim/server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "base/format.h"
#include "base/json.h"
#include "base/quote.h"
#include "base/rfc3339.h"
#include "base/strings.h"
#include "sim/page_files.h"
#include "sim/page_view.h"
#include "sim/paths.h"

namespace sim {

// The library's server, with each accepted connection handed to the hub.
class HubbedHttp {
 public:
  virtual ~HubbedHttp() = default;
  virtual httplib::Server& http() = 0;
  virtual void setHub(ConnectionHub* hub) = 0;
  // Reads and answers the request waiting in `stream`.
  virtual bool processOne(httplib::Stream& stream, bool last, bool& closed) = 0;
};

namespace {

constexpr const char* kJson = "application/json";

// The library listens with a backlog of 5; a burst of connections beyond it
// has its SYNs dropped, and each such client waits a second or more to retry.
constexpr int kBacklog = SOMAXCONN;
// No request of the service comes near this; a larger body is refused with
// 413 instead of being held in memory.
constexpr size_t kMaxBody = size_t{1} << 20;
// Far beyond what any client of the service sends; a larger head (request
// line and headers) is refused with 431.
constexpr size_t kMaxHead = 64 * 1024;

// The page shows at most this many deployments of a space, the most recent:
// a seeded list of a hundred thousand would otherwise be polled whole.
constexpr size_t kPageDeployments = 200;

// The page and its data take nothing from elsewhere and run nothing but
// their own script, whatever text the deployments carry.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr const char* kUnauthorized = "Missing or unaccepted bearer token in the Authorization header";

// A request without Content-Length or Transfer-Encoding has no body; the
// library would read one until the connection ends.
void withoutBodyUnlessAnnounced(httplib::Request& req) {
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    req.set_header("Content-Length", "0");
  }
}

template <class Base>
class Hubbed final : public Base, public HubbedHttp {
 public:
  template <class... Args>
  explicit Hubbed(Args&&... args) : Base(std::forward<Args>(args)...) {}

  httplib::Server& http() override { return *this; }
  void setHub(ConnectionHub* hub) override { hub_ = hub; }
  bool processOne(httplib::Stream& stream, bool last, bool& closed) override {
    return this->process_request(stream, last, closed, withoutBodyUnlessAnnounced);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    hub_->adopt(sock);
    return true;
  }

  ConnectionHub* hub_ = nullptr;
};

// The library keeps its listening socket to itself, but lets a derived
// class name the member; listen() again on it only changes the backlog.
struct Listening : httplib::Server {
  static bool widenBacklog(httplib::Server& server) {
    return ::listen(server.*(&Listening::svr_sock_), kBacklog) == 0;
  }
  // As the library's stop(), which does nothing until its loop has begun:
  // a stop asked for just before would be lost, and the loop never end.
  static void close(httplib::Server& server) {
    const socket_t sock = (server.*(&Listening::svr_sock_)).exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
};

struct RequestCounts {
  int64_t Unlogged = 0;
  static constexpr std::string_view kJsonGoType = "sim.RequestCounts";
  static void jsonFields(auto& r, auto& f) { f("Unlogged", "unlogged", r.Unlogged); }
};

struct FailBody {
  std::string Message;
  static constexpr std::string_view kJsonGoType = "sim.FailBody";
  static void jsonFields(auto& r, auto& f) { f("Message", "message", r.Message); }
};

std::string statusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

void answerError(httplib::Response& res, int status, const std::string& message) {
  model::UpdateServerError error;
  error.StatusText = statusText(status);
  error.Message = message;
  res.status = status;
  res.set_content(base::json::Encode(error), kJson);
}

void answerRefusal(httplib::Response& res, const Refusal& refusal) {
  answerError(res, refusal.status, refusal.message);
}

template <class T>
void answerJson(httplib::Response& res, int status, const T& value) {
  res.status = status;
  res.set_content(base::json::Encode(value), kJson);
}

void answerDone(httplib::Response& res, const Done& done) {
  if (!done) return answerRefusal(res, done.error());
  res.status = 200;
  res.set_content("{}", kJson);
}

// Decodes a request body; false after answering 400.
template <class T>
bool decodeBody(const httplib::Request& req, httplib::Response& res, T& out) {
  if (auto decoded = base::json::Decode(req.body, out); !decoded) {
    answerError(res, 400, "Bad request body: " + decoded.error().message);
    return false;
  }
  return true;
}

void handleCollection(Engine& engine, const Route& route, const httplib::Request& req,
                      httplib::Response& res) {
  if (req.method == "GET") {
    // Written member by member: a generic JSON object would look up every
    // key among those already added, which takes seconds for long lists.
    std::string list = "{";
    for (const auto& summary : engine.list(route.space)) {
      if (list.size() > 1) list += ',';
      list += base::json::Encode(summary.Id);
      list += ':';
      list += base::json::Encode(summary);
    }
    list += '}';
    res.status = 200;
    res.set_content(list, kJson);
    return;
  }
  if (req.method != "POST") return answerError(res, 405, "Use GET or POST on " + req.path);
  model::CmdBegin begin;
  if (!decodeBody(req, res, begin)) return;
  auto created = engine.create(route.space, begin);
  if (!created) return answerRefusal(res, created.error());
  answerJson(res, 201, *created);
}

void handleDeployment(Engine& engine, const Route& route, const httplib::Request& req,
                      httplib::Response& res, bool force) {
  if (req.method == "GET") {
    auto found = engine.get(route.space, route.labelOrId);
    if (!found) return answerRefusal(res, found.error());
    return answerJson(res, 200, *found);
  }
  if (req.method != "DELETE") return answerError(res, 405, "Use GET or DELETE on " + req.path);
  auto removed = engine.remove(route.space, route.labelOrId, force);
  if (!removed) return answerRefusal(res, removed.error());
  res.status = 204;
}

void handleAction(Engine& engine, const Route& route, const httplib::Request& req,
                  httplib::Response& res) {
  if (req.method != "PUT") return answerError(res, 405, "Use PUT on " + req.path);
  const auto& id = route.labelOrId;
  if (route.action == "step") {
    model::CmdStep step;
    if (decodeBody(req, res, step)) answerDone(res, engine.step(route.space, id, step));
  } else if (route.action == "abort") {
    model::CmdAbort abort;
    if (decodeBody(req, res, abort)) answerDone(res, engine.abort(route.space, id, abort));
  } else if (route.action == "pause") {
    answerDone(res, engine.pause(route.space, id));
  } else if (route.action == "resume") {
    answerDone(res, engine.resume(route.space, id));
  } else {
    answerError(res, 404, "Unknown action " + route.action);
  }
}

// Answers one of the page's files; false when there is none of that name.
bool answerPageFile(httplib::Response& res, std::string_view name) {
  for (const auto& file : pageFiles()) {
    if (file.name != name) continue;
    res.status = 200;
    res.set_content(file.body.data(), file.body.size(), std::string(file.contentType));
    return true;
  }
  return false;
}

// Reads the body, keeping at most kMaxBody of it; false after answering.
// The library bounds only a body that announces its length; a chunked one,
// or one that runs to the end of the connection, it would hold whole. The
// rest of a long body is read and dropped, as the library does, so that the
// client hears the answer and the connection stays in step.
bool readBody(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader, std::string& body) {
  bool tooLarge = false;
  auto keep = [&body, &tooLarge](const char* data, size_t size) {
    if (size > kMaxBody - body.size()) tooLarge = true;
    if (!tooLarge) body.append(data, size);
    return true;
  };
  const bool form = req.is_multipart_form_data();
  const bool read = form ? reader([](const httplib::MultipartFormData&) { return true; }, keep)
                         : reader(keep);
  // Form parts are no body, as when the library reads them itself.
  if (form) body.clear();
  if (tooLarge || (!read && res.status == 413)) {
    answerError(res, 413, base::Sprintf("Request body larger than %d bytes",
                                        {static_cast<int64_t>(kMaxBody)}));
    return false;
  }
  if (!read) {
    answerError(res, 400, "Unreadable request body");
    return false;
  }
  return true;
}

// Whether the request the worker is on was counted as not yet logged. A
// worker takes one request at a time from its start to its log line; a
// request that never reaches the routes (an unreadable request line) is
// logged without having been counted.
thread_local bool countedUnlogged = false;

// Request text as it may stand in the log's one line for a request: what
// could drive a terminal escaped as the plugin escapes it, and tabs and
// line ends too.
std::string loggable(std::string_view text) {
  std::string out;
  for (const char c : base::terminalSafe(text)) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string logLine(std::string_view method, std::string_view target, int status) {
  return base::Sprintf("%s %s %s %d", {base::formatRFC3339Nano(base::now()), loggable(method),
                                       loggable(target), static_cast<int64_t>(status)});
}

}  // namespace

Server::Server(Engine& engine, FaultTable& faults, ServerSettings settings)
    : engine_(engine), faults_(faults), settings_(std::move(settings)) {
  SSL_CTX* tls = nullptr;
  if (isHttps()) {
    auto https = std::make_unique<Hubbed<httplib::SSLServer>>(settings_.certFile.c_str(),
                                                              settings_.keyFile.c_str());
    tls = https->ssl_context();
    http_ = std::move(https);
  } else {
    http_ = std::make_unique<Hubbed<httplib::Server>>();
  }
  server_ = &http_->http();
  ConnectionLimits limits;
  limits.maxHead = kMaxHead;
  limits.maxConnections = settings_.maxConnections;
  hub_ = std::make_unique<ConnectionHub>(static_cast<RequestHandler&>(*this), stop_, limits, tls);
  http_->setHub(hub_.get());
  server_->new_task_queue = [this] { return hub_->newTaskQueue(); };
  server_->set_payload_max_length(kMaxBody);
  // Without the library's SO_REUSEPORT, so that a second simulator cannot
  // share a port that one is already serving.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  install();
}

Server::~Server() { stop(); }

bool Server::isHttps() const { return !settings_.certFile.empty() && !settings_.keyFile.empty(); }

void Server::install() {
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    if (!countedUnlogged) {
      countedUnlogged = true;
      ++unlogged_;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
  });
  auto reading = [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    std::string body;
    if (!readBody(req, res, reader, body)) return;
    httplib::Request withBody = req;
    withBody.body = std::move(body);
    dispatch(withBody, res);
  };
  server_->Post(".*", reading);
  server_->Put(".*", reading);
  server_->Delete(".*", reading);
  server_->Patch(".*", reading);
  // The library logs a request once its answer is sent.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (settings_.log) settings_.log(logLine(req.method, req.target, res.status));
    if (countedUnlogged) {
      countedUnlogged = false;
      --unlogged_;
    }
  });
}

base::Result<int> Server::bind() {
  if (!server_->is_valid()) return base::fail("cannot load the certificate or the key");
  int port = settings_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(settings_.host);
  } else if (!server_->bind_to_port(settings_.host, port)) {
    port = -1;
  }
  if (port <= 0 || !Listening::widenBacklog(*server_)) {
    return base::fail(base::Sprintf("cannot listen on %s:%d",
                                    {settings_.host, static_cast<int64_t>(settings_.port)}));
  }
  port_ = port;
  return port;
}

void Server::serve() {
  if (!stop_.raised()) server_->listen_after_bind();
}

void Server::stop() {
  stop_.raise();
  Listening::close(*server_);
}

bool Server::serveRequest(httplib::Stream& stream, bool last, bool& closed) {
  return http_->processOne(stream, last, closed);
}

void Server::refuseHead(std::string_view requestLine,
                        const std::function<void(std::string_view)>& send) {
  model::UpdateServerError error;
  error.StatusText = statusText(431);
  error.Message = base::Sprintf("Request line and headers larger than %d bytes",
                                {static_cast<int64_t>(kMaxHead)});
  const std::string body = base::json::Encode(error);
  send(base::Sprintf("HTTP/1.1 431 %s\r\nConnection: close\r\nContent-Type: %s\r\n"
                     "Content-Length: %d\r\n\r\n%s",
                     {error.StatusText, kJson, static_cast<int64_t>(body.size()), body}));
  // As the library's request line: method, target and version apart.
  const auto fields = base::split(requestLine, " ");
  const bool parsed = fields.size() == 3;
  if (settings_.log) settings_.log(logLine(parsed ? fields[0] : "", parsed ? fields[1] : "", 431));
}

bool Server::isRunning() const { return server_->is_running(); }

bool Server::authorized(const httplib::Request& req) const {
  const std::string header = req.get_header_value("Authorization");
  const auto space = header.find(' ');
  if (space == std::string::npos || !base::equalFoldAscii(header.substr(0, space), "bearer")) {
    return false;
  }
  const std::string token(base::trimSpace(header.substr(space + 1)));
  if (token.empty()) return false;
  if (settings_.tokens.empty()) return true;
  for (const auto& accepted : settings_.tokens) {
    if (token == accepted) return true;
  }
  return false;
}

bool Server::admitted(const httplib::Request& req) const {
  return settings_.tokens.empty() || authorized(req);
}

bool Server::applyFault(const httplib::Request& req, httplib::Response& res,
                        const std::string& path) {
  auto rule = faults_.take(req.method, path);
  if (!rule) return false;
  // Cut short when the simulator stops.
  if (rule->DelayMs > 0) stop_.sleepFor(std::chrono::milliseconds(rule->DelayMs));
  if (rule->Drop) {
    // Announces a body and ends the connection without it.
    res.set_content_provider(
        64, kJson, [](size_t, size_t, httplib::DataSink&) { return false; });
    return true;
  }
  if (rule->Status == 0) return false;
  res.status = rule->Status;
  res.set_content(rule->Body, kJson);
  return true;
}

void Server::dispatch(const httplib::Request& req, httplib::Response& res) {
  const auto target = splitTarget(req.target);
  if (!target) return answerError(res, 400, "Malformed percent-encoding in " + req.target);
  const auto& segments = target->segments;
  if (!segments.empty() && segments[0] == "admin") return handleAdmin(req, res, segments);
  if (!segments.empty() && segments[0] == "ui" && servesPage()) {
    return handlePage(req, res, segments, target->query);
  }
  if (applyFault(req, res, "/" + base::join(segments, "/") + "/")) return;
  const auto route = matchRoute(segments);
  if (!route) return answerError(res, 404, "No such operation: " + req.method + " " + req.target);
  if (!authorized(req)) return answerError(res, 401, kUnauthorized);
  switch (route->kind) {
    case Route::Kind::Info:
      if (req.method != "GET") return answerError(res, 405, "Use GET on " + req.path);
    {
      auto info = engine_.info();
      info.UiEndpoint = uiAddress();
      return answerJson(res, 200, info);
    }
    case Route::Kind::Collection:
      return handleCollection(engine_, *route, req, res);
    case Route::Kind::Deployment:
      return handleDeployment(engine_, *route, req, res,
                              queryValue(target->query, "force") == "true");
    case Route::Kind::Action:
      return handleAction(engine_, *route, req, res);
  }
}

bool Server::servesPage() const { return !settings_.uiEndpoint || !settings_.uiEndpoint->empty(); }

std::string Server::uiAddress() const {
  if (settings_.uiEndpoint) return *settings_.uiEndpoint;
  return base::Sprintf("%s://%s:%d/ui/", {std::string(isHttps() ? "https" : "http"), settings_.host,
                                          static_cast<int64_t>(port_)});
}

// GET /ui/ is the page, /ui/page.css and /ui/page.js its files, and
// /ui/api/deployments what it shows, under the API's token rule.
void Server::handlePage(const httplib::Request& req, httplib::Response& res,
                        const std::vector<std::string>& segments, const std::string& query) {
  res.set_header("Content-Security-Policy", kPagePolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  if (req.method != "GET") return answerError(res, 405, "Use GET on " + req.path);
  if (segments.size() == 1) {
    // Relative addresses in the page resolve under /ui/ only.
    if (!req.path.ends_with("/")) {
      res.status = 301;
      res.set_header("Location", "/ui/");
      return;
    }
    answerPageFile(res, "index.html");
    return;
  }
  if (segments.size() == 3 && segments[1] == "api" && segments[2] == "deployments") {
    if (!admitted(req)) return answerError(res, 401, kUnauthorized);
    res.status = 200;
    res.set_content(pageData(engine_.live(queryParameter(query, "space"), kPageDeployments), engine_.timeScale()), kJson);
    return;
  }
  if (segments.size() == 2 && answerPageFile(res, segments[1])) return;
  answerError(res, 404, "No such page: " + req.path);
}

// POST /admin/faults/ adds rules, DELETE /admin/faults/ clears them, GET
// lists them; PUT /admin/{space}/update/{labelOrId}/fail/ fails a deployment;
// GET /admin/requests/ tells how many other requests are answered or being
// answered but not logged yet: once it says 0, the log holds every request
// whose answer a client has seen.
void Server::handleAdmin(const httplib::Request& req, httplib::Response& res,
                         const std::vector<std::string>& segments) {
  // With tokens of its own, the simulator lets no one else stage faults.
  if (!admitted(req)) return answerError(res, 401, kUnauthorized);
  if (segments.size() == 2 && segments[1] == "requests") {
    if (req.method != "GET") return answerError(res, 405, "Use GET on " + req.path);
    RequestCounts counts;
    // This request is among them until its own answer is logged.
    counts.Unlogged = std::max<int64_t>(0, unlogged_.load() - 1);
    return answerJson(res, 200, counts);
  }
  if (segments.size() == 2 && segments[1] == "faults") {
    if (req.method == "GET") return answerJson(res, 200, faults_.rules());
    if (req.method == "DELETE") {
      faults_.clear();
      res.status = 204;
      return;
    }
    auto rules = parseFaultRules(req.body);
    if (!rules) return answerError(res, 400, "Bad fault rule: " + rules.error().message);
    for (const auto& rule : *rules) faults_.add(rule);
    return answerJson(res, 201, *rules);
  }
  // The space-less form names the default space "".
  std::vector<std::string> rest(segments.begin() + 1, segments.end());
  if (rest.size() == 3) rest.insert(rest.begin(), "");
  if (rest.size() == 4 && rest[1] == "update" && rest[3] == "fail") {
    FailBody body;
    if (!req.body.empty() && !decodeBody(req, res, body)) return;
    return answerDone(res, engine_.fail(rest[0], rest[2], body.Message));
  }
  answerError(res, 404, "No such admin operation: " + req.method + " " + req.target);
}

}  // namespace sim
