#include "sim/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/format.h"
#include "base/json.h"
#include "base/rfc3339.h"
#include "base/strings.h"
#include "sim/paths.h"

namespace sim {
namespace {

constexpr const char* kJson = "application/json";

// Each connection holds a worker from its accept until its client closes it
// or stays silent for the keep-alive time-out (5 s). The library's pool of 8
// fixed workers let 8 idle connections hold every later request back by that
// time-out, and 200 by two minutes; this one starts a worker whenever a
// connection finds none waiting, up to kMaxWorkers, and keeps it for later
// connections. Starting hundreds up front would cost every short-lived
// simulator of the tests a fifth of a second.
class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t limit) : limit_(limit) {}
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void enqueue(std::function<void()> job) override {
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

  // Called once the library accepts no more; the jobs queued still run.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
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

constexpr size_t kMaxWorkers = 1024;

// The library listens with a backlog of 5; a burst of connections beyond it
// has its SYNs dropped, and each such client waits a second or more to retry.
constexpr int kBacklog = SOMAXCONN;
// No request of the service comes near this; a larger body is refused with
// 413 instead of being held in memory.
constexpr size_t kMaxBody = size_t{1} << 20;

// The library keeps its listening socket to itself, but lets a derived
// class name the member; listen() again on it only changes the backlog.
struct Listening : httplib::Server {
  static bool widenBacklog(httplib::Server& server) {
    return ::listen(server.*(&Listening::svr_sock_), kBacklog) == 0;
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

std::string logLine(const httplib::Request& req, const httplib::Response& res) {
  return base::Sprintf("%s %s %s %d", {base::formatRFC3339Nano(base::now()), req.method,
                                       req.target, static_cast<int64_t>(res.status)});
}

}  // namespace

Server::Server(Engine& engine, FaultTable& faults, ServerSettings settings)
    : engine_(engine), faults_(faults), settings_(std::move(settings)) {
  if (isHttps()) {
    server_ = std::make_unique<httplib::SSLServer>(settings_.certFile.c_str(),
                                                   settings_.keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->new_task_queue = [] { return new GrowingPool(kMaxWorkers); };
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
    if (settings_.log) settings_.log(logLine(req, res));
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
  return port;
}

void Server::serve() { server_->listen_after_bind(); }

void Server::stop() { server_->stop(); }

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

bool Server::applyFault(const httplib::Request& req, httplib::Response& res,
                        const std::string& path) {
  auto rule = faults_.take(req.method, path);
  if (!rule) return false;
  if (rule->DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule->DelayMs));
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
  if (applyFault(req, res, "/" + base::join(segments, "/") + "/")) return;
  const auto route = matchRoute(segments);
  if (!route) return answerError(res, 404, "No such operation: " + req.method + " " + req.target);
  if (!authorized(req)) {
    return answerError(res, 401, "Missing or unaccepted bearer token in the Authorization header");
  }
  switch (route->kind) {
    case Route::Kind::Info:
      if (req.method != "GET") return answerError(res, 405, "Use GET on " + req.path);
      return answerJson(res, 200, engine_.info());
    case Route::Kind::Collection:
      return handleCollection(engine_, *route, req, res);
    case Route::Kind::Deployment:
      return handleDeployment(engine_, *route, req, res,
                              queryValue(target->query, "force") == "true");
    case Route::Kind::Action:
      return handleAction(engine_, *route, req, res);
  }
}

// POST /admin/faults/ adds rules, DELETE /admin/faults/ clears them, GET
// lists them; PUT /admin/{space}/update/{labelOrId}/fail/ fails a deployment;
// GET /admin/requests/ tells how many other requests are answered or being
// answered but not logged yet: once it says 0, the log holds every request
// whose answer a client has seen.
void Server::handleAdmin(const httplib::Request& req, httplib::Response& res,
                         const std::vector<std::string>& segments) {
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
