/*
 * Drives the simulator's server end to end over real loopback sockets. Running owns the clock,
 * engine, fault table and server, serves from a thread of its own and gathers the log lines; a
 * test builds one, talks to its port and leaves it to the destructor to stop and join. Ordinary
 * requests go through httplib's clients, while RawClient covers oversized heads, idle connections
 * and exact bytes. Server threads and the test share the log under one mutex. A line may be
 * written after its answer has arrived, so tests wait for a number of lines before they read them.
 */
#include "sim/server.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "model/deployment.h"
#include "service/test_server.h"

namespace sim {
namespace {

// Time stands still for the engine, however long a test takes. Tests of real delays measure with
// steady_clock instead.
class FixedClock final : public Clock {
 public:
  base::Time now() const override { return base::Time::fromUnix(1800000000); }
};

// With autotransition off, the tests move the deployment between phases themselves. The label
// holds a space on purpose: in a path it has to be written blue%20sky.
constexpr const char* kCreate =
    R"({"phases":[{"desired_duration":60,"id":1},{"desired_duration":60,"id":2},)"
    R"({"desired_duration":60,"id":3}],"description":"","label":"blue sky",)"
    R"("group_A":"web-v1","group_B":"web-v2","algorithm":"rb","autotransition":false})";

// A simulator served from a thread of the test.
class Running {
 public:
  // The settings come by value, and their log callback is replaced here whatever the caller put
  // there. clock_ is declared before engine_, so it already exists when the engine is given it.
  explicit Running(ServerSettings settings) : engine_(clock_, EngineSettings{}) {
    // Runs on the server's threads. While the log is held, the wait gives up the mutex, so the
    // test can still call log() or releaseLog() in the meantime.
    settings.log = [this](const std::string& line) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return !logHeld_; });
      log_.push_back(line);
    };
    server_ = std::make_unique<Server>(engine_, faults_, std::move(settings));
    // Binding happens on the test's thread, so port() is settled before the constructor returns. A
    // failed bind leaves -1, which the failure message below then shows.
    port_ = server_->bind().value_or(-1);
    // served_ is set once serve() has returned, so the loop below ends at once when serving gives
    // up early, and does not sit out its ten seconds.
    thread_ = std::thread([this] {
      server_->serve();
      served_ = true;
    });
    // A server that never comes up fails the test instead of holding it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->isRunning() && !served_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // ADD_FAILURE and not an ASSERT, because the fatal assertions contain a return statement that
    // a constructor does not allow. The stop lets the thread end, so that the destructor can join
    // it.
    if (!server_->isRunning()) {
      ADD_FAILURE() << "the simulator did not start serving on port " << port_;
      server_->stop();
    }
  }
  ~Running() { stop(); }
  // Stops the server and waits until serve() has returned; how long that took.
  std::chrono::steady_clock::duration stop() {
    const auto start = std::chrono::steady_clock::now();
    // Makes a second call harmless: a test may stop the server itself to time it, and the
    // destructor then finds nothing left to join.
    if (thread_.joinable()) {
      // Has to come before the join: a server thread still waiting in the log callback could keep
      // serve() from returning, for instance when a test ended early with the log held.
      releaseLog();
      server_->stop();
      thread_.join();
    }
    return std::chrono::steady_clock::now() - start;
  }
  FaultTable& faults() { return faults_; }
  int port() const { return port_; }
  // Returns a copy, so the caller can go through it unlocked while server threads add further
  // lines.
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Log lines wait from holdLog() to releaseLog(), as behind a slow
  // standard error.
  void holdLog() {
    std::lock_guard lock(mutex_);
    logHeld_ = true;
  }
  void releaseLog() {
    {
      std::lock_guard lock(mutex_);
      logHeld_ = false;
    }
    // Wakes all of them, since several requests can be waiting with a line each. The lock is
    // already given up here, so a woken thread can take it straight away.
    released_.notify_all();
  }
  // The line is written after the answer is sent, so it may trail a little.
  size_t waitForLogLines(size_t wanted) {
    // Up to 2000 rounds of a millisecond's sleep, so about two seconds or somewhat more. What
    // comes back is the number found, not the number wanted: callers compare it, and see both
    // missing lines and surplus ones written by then.
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (log_.size() >= wanted) return log_.size();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex_);
    return log_.size();
  }

 private:
  // The order of these members matters. The server holds references to engine_ and faults_, so it
  // is declared after them and destroyed before them. The mutex, the condition variable and the
  // log go before the server does, which is why the destructor must first have joined the serving
  // thread.
  FixedClock clock_;
  Engine engine_;
  FaultTable faults_;
  std::unique_ptr<Server> server_;
  int port_ = -1;
  // Written by the serving thread while the constructor polls it, hence atomic.
  std::atomic<bool> served_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool logHeld_ = false;
  std::vector<std::string> log_;
};

ServerSettings withTokens(std::vector<std::string> tokens) {
  ServerSettings settings;
  settings.tokens = std::move(tokens);
  return settings;
}

ServerSettings withCertificate() {
  ServerSettings settings;
  settings.certFile = service::testing::testCertificatePath();
  settings.keyFile = service::testing::testKeyPath();
  return settings;
}

// GoogleTest builds a new fixture for each test, so each starts with a server of its own, with no
// deployments and no fault rules. The client sends the accepted token by default; tests of
// refusals make a client without it.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : sim(withTokens({"good"})), client("127.0.0.1", sim.port()) {
    client.set_default_headers({{"Authorization", "bearer good"}});
  }

  // Decodes an error record and returns its message. A body that is no such record is reported
  // with its text, but the test goes on: a fatal assertion cannot be used in a function that
  // returns a value.
  std::string message(const httplib::Result& res) {
    model::UpdateServerError error;
    EXPECT_TRUE(base::json::Decode(res->body, error).has_value()) << res->body;
    return error.Message;
  }

  // Must stay ahead of client, whose initializer asks it for the port.
  Running sim;
  httplib::Client client;
};

TEST_F(ServerTest, WalksAManualDeploymentThroughItsLife) {
  auto created = client.Post("/v1/s1/update/", kCreate, "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  model::Deployment d;
  ASSERT_TRUE(base::json::Decode(created->body, d));
  EXPECT_EQ(d.Label, "blue sky");
  const std::string base = "/v1/s1/update/";

  // A path names a deployment by its id or by its percent-encoded label; this test uses both.
  auto byLabel = client.Get(base + "blue%20sky/");
  ASSERT_TRUE(byLabel);
  EXPECT_EQ(byLabel->status, 200);

  auto list = client.Get(base);
  ASSERT_TRUE(list);
  base::json::Object summaries;
  ASSERT_TRUE(base::json::Decode(list->body, summaries));
  EXPECT_EQ(summaries.size(), 1u);

  // The first step moves the deployment from phase 1 to phase 2. Sent again, the same body still
  // says from_phase 1, which no longer holds, so the answer is 409 and not a second move.
  const char* step = R"({"from_phase":1,"to_phase":2,"step_type":"normal"})";
  EXPECT_EQ(client.Put(base + d.Id + "/action/step/", step, "application/json")->status, 200);
  auto again = client.Put(base + d.Id + "/action/step/", step, "application/json");
  EXPECT_EQ(again->status, 409);
  EXPECT_NE(message(again).find("not in from_phase Rampup"), std::string::npos);

  EXPECT_EQ(client.Put(base + "blue%20sky/action/pause/", "", "application/json")->status, 200);
  EXPECT_EQ(client.Put(base + d.Id + "/action/resume/", "", "application/json")->status, 200);
  // A deployment still under way is deleted only with force=true. The refused attempt must leave
  // it in place, or the forced one after it would not find it to answer 204.
  EXPECT_EQ(client.Delete(base + d.Id + "/")->status, 409);
  EXPECT_EQ(client.Delete(base + d.Id + "/?force=true")->status, 204);
  EXPECT_EQ(client.Get(base + d.Id + "/")->status, 404);
  // Ten requests were sent: one POST, three GETs, four PUTs and two DELETEs. The refused ones get
  // a line too.
  EXPECT_EQ(sim.waitForLogLines(10), 10u);
}

TEST_F(ServerTest, ListAnswersOneSummaryPerIdInCreationOrder) {
  const std::string base = "/v1/s1/update/";
  // The list is a JSON object keyed by deployment id, so an empty one is {} and not [].
  EXPECT_EQ(client.Get(base)->body, "{}");
  std::string second = kCreate;
  // Swaps the eight characters of "blue sky" for a label with the three characters the answer has
  // to escape, which also tells the two deployments apart.
  second.replace(second.find("blue sky"), 8, "red <&>");
  ASSERT_EQ(client.Post(base, kCreate, "application/json")->status, 201);
  ASSERT_EQ(client.Post(base, second, "application/json")->status, 201);

  auto list = client.Get(base);
  ASSERT_TRUE(list);
  base::json::Object members;
  ASSERT_TRUE(base::json::Decode(list->body, members)) << list->body;
  ASSERT_EQ(members.size(), 2u);
  std::vector<std::string> labels;
  for (const auto& [id, member] : members) {
    model::DeploySummary summary;
    ASSERT_TRUE(base::json::Decode(member, summary)) << member.dump();
    // The id stands twice in the answer, as the member's key and inside its summary, and the two
    // must agree.
    EXPECT_EQ(summary.Id, id);
    labels.push_back(summary.Label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"blue sky", "red <&>"}));
  // Written as a Go service writes it, HTML characters escaped.
  EXPECT_NE(list->body.find(R"("label":"red \u003c\u0026\u003e")"), std::string::npos) << list->body;
}

TEST_F(ServerTest, AnswersErrorRecordsWithFittingStatuses) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
  };
  // The cases fail at different stages: text that is not JSON, a value of the wrong type, an
  // object that decodes but lacks what a deployment needs, an unknown deployment or route, and
  // %zz, which is no valid percent escape. The step on x answers 400 for its body although no
  // deployment x exists, while the abort with a well-formed body gets as far as the lookup and
  // answers 404.
  const Case cases[] = {
      {"POST", "/v1/s1/update/", "{not json", 400},
      {"POST", "/v1/s1/update/", R"({"phases":"x"})", 400},
      {"POST", "/v1/s1/update/", "{}", 400},
      {"GET", "/v1/s1/update/unknown/", "", 404},
      {"PUT", "/v1/s1/update/unknown/action/abort/", R"({"from_phase":1})", 404},
      {"PUT", "/v1/s1/update/x/action/step/", "[]", 400},
      {"GET", "/v1/s1/nowhere/", "", 404},
      {"GET", "/v1/s1/update/%zz/", "", 400},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.body = c.body;
    req.headers = {{"Authorization", "bearer good"}, {"Content-Type", "application/json"}};
    auto res = client.send(req);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_FALSE(message(res).empty()) << c.path;
  }
}

TEST_F(ServerTest, RequiresAnAcceptedBearerToken) {
  // A client without the fixture's default header, so the first request carries no Authorization
  // at all.
  httplib::Client bare("127.0.0.1", sim.port());
  EXPECT_EQ(bare.Get("/v1/info/")->status, 401);
  // A token that is not on the list, the right token under another scheme, and the right scheme
  // with no token after it.
  for (const char* header : {"bearer wrong", "Basic good", "bearer "}) {
    auto res = bare.Get("/v1/info/", {{"Authorization", header}});
    EXPECT_EQ(res->status, 401) << header;
    EXPECT_NE(message(res).find("bearer token"), std::string::npos);
  }
  // The fixture writes the scheme in lower case and this request with a capital; both are
  // accepted.
  auto info = bare.Get("/v1/info/", {{"Authorization", "Bearer good"}});
  ASSERT_EQ(info->status, 200);
  model::UpdateServerInfo decoded;
  ASSERT_TRUE(base::json::Decode(info->body, decoded));
  EXPECT_EQ(decoded.CloudBackends, std::vector<std::string>{"sim"});
}

TEST_F(ServerTest, FaultsAnswerAsToldAndCanFailADeployment) {
  // With times 1 the rule is spent on the first read, which gets its status and body as given. The
  // second read is answered by the simulator itself.
  auto rule = client.Post(
      "/admin/faults/",
      R"({"method":"GET","path":"info","status":503,"body":"{\"message\":\"down\"}","times":1})",
      "application/json");
  ASSERT_EQ(rule->status, 201) << rule->body;
  auto faulted = client.Get("/v1/info/");
  EXPECT_EQ(faulted->status, 503);
  EXPECT_EQ(faulted->body, R"({"message":"down"})");
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);

  // This rule has no count, so it holds until the DELETE below removes it. A dropped request gets
  // no answer at all, and the client's result is therefore empty and tests as false.
  client.Post("/admin/faults/", R"({"path":"info","drop":true})", "application/json");
  EXPECT_FALSE(client.Get("/v1/info/"));
  EXPECT_EQ(client.Delete("/admin/faults/")->status, 204);
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);

  ASSERT_EQ(client.Post("/v1/s1/update/", kCreate, "application/json")->status, 201);
  EXPECT_EQ(client.Put("/admin/s1/update/blue%20sky/fail/", R"({"message":"boom"})",
                       "application/json")
                ->status,
            200);
  model::Deployment d;
  ASSERT_TRUE(base::json::Decode(client.Get("/v1/s1/update/blue%20sky/")->body, d));
  EXPECT_EQ(d.Status, "FAILED");
  // No force is needed here: a FAILED deployment can be deleted as it is, unlike the running one
  // in the walk above.
  EXPECT_EQ(client.Delete("/v1/s1/update/blue%20sky/")->status, 204);
}

TEST_F(ServerTest, FaultRulesAnswerLateAndOnlyAsOftenAsTold) {
  constexpr std::chrono::milliseconds kDelay{100};
  const struct {
    const char* name;
    const char* rule;  // applies to two reads of the service information
    int status;
  } cases[] = {
      {"late with the simulator's own answer", R"({"path":"/info/","delay_ms":100,"times":2})", 200},
      {"late with an answer of its own",
       R"({"method":"get","path":"/info/","status":503,"body":"{\"message\":\"slow\"}","delay_ms":100,"times":2})",
       503},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(client.Post("/admin/faults/", c.rule, "application/json")->status, 201) << c.name;
    // Two reads, as many as the rule's times. The second must be late as well, which shows that
    // the delay applies to each use and not just to the first.
    for (int read = 1; read <= 2; ++read) {
      const auto start = std::chrono::steady_clock::now();
      auto res = client.Get("/v1/info/");
      const auto took = std::chrono::steady_clock::now() - start;
      ASSERT_TRUE(res) << c.name;
      EXPECT_EQ(res->status, c.status) << c.name << ", read " << read;
      EXPECT_GE(took, kDelay) << c.name << ", read " << read;
    }
    // Used up: gone from the rules, and the next read is the plain answer.
    EXPECT_EQ(client.Get("/admin/faults/")->body, "[]") << c.name;
    auto after = client.Get("/v1/info/");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200) << c.name;
    EXPECT_NE(after->body.find("cloud_backends"), std::string::npos) << after->body;
  }
}

TEST_F(ServerTest, MalformedFaultRulesAreRefusedAndAddNothing) {
  // Most of these fail as JSON or by the type of a value; a status of 100 and a delay of 600001 ms
  // are well typed but out of range. In the list, the first rule is good and the second is not:
  // the whole list must be refused, as the empty table checked at the end shows.
  for (const char* body : {"", "{", "not json", R"({"status":"503"})", R"({"delay_ms":0.5})",
                           R"([{"path":"/info/","status":503},{"times":"x"}])", R"({"status":100})",
                           R"({"delay_ms":600001})"}) {
    auto res = client.Post("/admin/faults/", body, "application/json");
    ASSERT_TRUE(res) << body;
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_TRUE(message(res).starts_with("Bad fault rule: ")) << message(res);
  }
  EXPECT_EQ(client.Get("/admin/faults/")->body, "[]");
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);
}

TEST_F(ServerTest, RefusesABodyOverOneMebibyteAndServesOn) {
  // 1048576 bytes. The cases sit on both sides of it: a body of exactly this size is taken, one
  // byte more is refused. A chunked body announces no length, so its size shows only as it is
  // read.
  constexpr size_t kLimit = size_t{1} << 20;
  const struct {
    bool chunked;
    size_t size;
    int status;
  } cases[] = {
      {false, kLimit, 201},
      {false, kLimit + 1, 413},
      {true, kLimit, 201},
      {true, kLimit + 1, 413},
      {true, 8 * kLimit, 413},
  };
  for (const auto& c : cases) {
    // An empty list of rules, padded with white space to the size wanted.
    const std::string body = std::string(c.size - 2, ' ') + "[]";
    // The chunked form hands over pieces of at most 64 KiB, and the client calls again with the
    // offset reached. A body of 1048577 bytes thus takes 16 full pieces and a last one of a single
    // byte, after which done() ends the body.
    auto res = c.chunked ? client.Post(
                               "/admin/faults/",
                               [&body](size_t offset, httplib::DataSink& sink) {
                                 const size_t piece = std::min<size_t>(64 * 1024, body.size() - offset);
                                 sink.write(body.data() + offset, piece);
                                 if (offset + piece == body.size()) sink.done();
                                 return true;
                               },
                               "application/json")
                         : client.Post("/admin/faults/", body, "application/json");
    ASSERT_TRUE(res) << c.size << (c.chunked ? " chunked" : "");
    EXPECT_EQ(res->status, c.status) << c.size << (c.chunked ? " chunked" : "");
    if (c.status == 413) {
      EXPECT_NE(message(res).find("larger than 1048576 bytes"), std::string::npos);
    }
  }
  // On the same connection, so the refused bodies were read to their end.
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);
  // The accepted bodies were empty lists, so even they added no rule.
  EXPECT_EQ(client.Get("/admin/faults/")->body, "[]");
}

// A client at the level of bytes, for requests no library client sends.
class RawClient {
 public:
  // A failure here does not end the test; it is kept in connected_ for the caller to check. The
  // loopback address matches the default host in ServerSettings.
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Bounds each blocking read to ten seconds, so a server that never answers makes answer()
    // return an empty string and does not hang the test.
    const timeval limit{10, 0};
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns its descriptor; a copy would close it a second time. This also rules out
  // moving, so collections hold these clients by pointer.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // One call may take only part of the bytes, so it repeats until none are left. MSG_NOSIGNAL
  // turns writing to a connection the server has closed into an error return; without it, SIGPIPE
  // would end the whole test process.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Closes the sending half only: the server sees the end of the input, and its answer can still
  // be read.
  void endSending() { ::shutdown(fd_, SHUT_WR); }

  // The next answer whole, head and body; empty when the connection ends
  // or stays silent first.
  std::string answer() {
    size_t headEnd = std::string::npos;
    // One read may bring part of a head or more than one answer. Bytes gather in pending_ until
    // the blank line is there, and whatever follows this answer stays for the next call.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive()) return "";
    }
    headEnd += 4;
    std::string head = pending_.substr(0, headEnd);
    // Lowers the case of a copy, since header names may come in any case; the caller gets the
    // bytes as they were sent.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t length = head.find("content-length: ");
    // The number starts 16 characters on, the length of "content-length: ". Without that header
    // the answer is taken to end with its head.
    const size_t bodySize = length == std::string::npos ? 0 : std::stoul(head.substr(length + 16));
    while (pending_.size() < headEnd + bodySize) {
      if (!receive()) return "";
    }
    std::string whole = pending_.substr(0, headEnd + bodySize);
    pending_.erase(0, headEnd + bodySize);
    return whole;
  }
  // Whether the server has closed its side, with nothing more to read.
  bool closedByServer() {
    char byte = 0;
    return pending_.empty() && ::recv(fd_, &byte, 1, 0) <= 0;
  }
  // Whether the server has closed its side by now, without waiting.
  bool closedAlready() {
    char byte = 0;
    // MSG_DONTWAIT makes an open but silent connection fail with EAGAIN or EWOULDBLOCK, which
    // counts as open. A return of 0 is the server's orderly close, and other errors, such as a
    // reset, count as closed too.
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  bool receive() {
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string pending_;
};

// Without a line end, find gives npos and the whole text comes back, so an empty answer stays
// empty and fails the comparison plainly.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Its token is arbitrary, so it suits servers without tokens of their own, which accept any that
// is not empty.
constexpr const char* kInfoRequest = "GET /v1/info/ HTTP/1.1\r\nHost: sim\r\nAuthorization: bearer any\r\n\r\n";

// Connections left open: ones that never sent a request, as an idle pool of
// a client or a port scan leaves them, or ones kept alive after one.
std::vector<std::unique_ptr<RawClient>> idleConnections(int port, int count, bool afterARequest) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < count; ++i) {
    auto client = std::make_unique<RawClient>(port);
    if (!client->connected()) break;
    // Waiting for the answer makes sure that the request is over and the connection is idle again.
    // A failure ends the loop early with fewer connections than asked for, so callers check the
    // size.
    if (afterARequest && (!client->send(kInfoRequest) || client->answer().empty())) break;
    idle.push_back(std::move(client));
  }
  return idle;
}

// Each idle connection held a worker until its keep-alive time-out: past
// the number of workers, a new request waited five seconds.
TEST(ServerLoad, AnswersPromptlyWhateverConnectionsIdle) {
  // 1100 connections take 2200 descriptors, as client and server share the process; another 200
  // are left for everything else, so the limit must be at least 2400.
  constexpr int kIdle = 1100;
  // Both ends of each connection live in this process.
  if (raiseOpenFileLimit() < 2 * kIdle + 200) GTEST_SKIP() << "too few files may be open";
  for (const bool afterARequest : {false, true}) {
    Running sim{ServerSettings{}};
    const auto idle = idleConnections(sim.port(), kIdle, afterARequest);
    ASSERT_EQ(idle.size(), static_cast<size_t>(kIdle)) << afterARequest;
    httplib::Client client("127.0.0.1", sim.port());
    // Far above the two seconds allowed below, so a slow answer still arrives and the failure can
    // report how long it took.
    client.set_read_timeout(std::chrono::seconds(30));
    const auto start = std::chrono::steady_clock::now();
    auto res = client.Get("/v1/info/", {{"Authorization", "bearer any"}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(res) << afterARequest;
    EXPECT_EQ(res->status, 200);
    // A generous bound, not a measure of speed.
    EXPECT_LT(took, std::chrono::seconds(2))
        << (afterARequest ? "kept alive: " : "never used: ")
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

// When connections would use up the files the simulator may open, the one
// idle longest gives way to a new one.
TEST(ServerLoad, ClosesTheLongestIdleConnectionsPastTheLimit) {
  ServerSettings settings;
  // 300 connections are opened against this limit of 100, so at least 200 of them have to be
  // closed.
  settings.maxConnections = 100;
  Running sim(settings);
  // Each of the 300 has its answer before the next one opens, so the first in the vector has been
  // idle longest and the last one shortest.
  const auto idle = idleConnections(sim.port(), 300, true);
  ASSERT_EQ(idle.size(), 300u);
  RawClient fresh(sim.port());
  ASSERT_TRUE(fresh.send(kInfoRequest));
  EXPECT_EQ(statusLine(fresh.answer()), "HTTP/1.1 200 OK");
  // Well within the keep-alive time-out, which would close them all.
  size_t closed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    // Counts afresh in each round, which works because a closed connection goes on reporting that
    // it is closed.
    closed = static_cast<size_t>(std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closedAlready(); }));
    if (closed >= 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(closed, 200u);
  // The oldest went first.
  EXPECT_TRUE(idle.front()->closedAlready());
  EXPECT_FALSE(idle.back()->closedAlready());
}

TEST(ServerStop, StopsPromptlyWhileAnAnswerIsDelayedOrAConnectionIdles) {
  Running sim{ServerSettings{}};
  FaultRule late;
  // Holds back the answer to the info request for a minute, far longer than the test allows the
  // stop to take.
  late.Path = "/info/";
  late.DelayMs = 60000;
  sim.faults().add(late);
  const auto idle = idleConnections(sim.port(), 1, false);
  RawClient waiting(sim.port());
  ASSERT_TRUE(waiting.send(kInfoRequest));
  httplib::Client probe("127.0.0.1", sim.port());
  std::string unlogged;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The stop should meet a request that is already being delayed. One that has been taken in stays
  // counted as unlogged until its line is written, and the probe's own path does not match the
  // fault rule.
  while (unlogged != R"({"unlogged":1})" && std::chrono::steady_clock::now() < deadline) {
    auto res = probe.Get("/admin/requests/");
    unlogged = res ? res->body : "";
  }
  ASSERT_EQ(unlogged, R"({"unlogged":1})");
  const auto took = sim.stop();
  EXPECT_LT(took, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// A stop asked for before the serving began (a signal during the seeding)
// was lost, and the serving never ended.
TEST(ServerStop, AStopBeforeServingEndsTheServingAtOnce) {
  // Built by hand, since Running starts serving in its constructor and leaves no room for a stop
  // before it.
  FixedClock clock;
  Engine engine(clock, EngineSettings{});
  FaultTable faults;
  Server server(engine, faults, ServerSettings{});
  ASSERT_TRUE(server.bind().has_value());
  server.stop();
  std::atomic<bool> served{false};
  std::thread serving([&] {
    server.serve();
    served = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!served && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(served);
  // Only for the failing case: another stop lets the thread end, so that the join below does not
  // hang.
  if (!served) server.stop();
  serving.join();
}

// Each head (request line and headers) is read within a bound: the library
// kept every line of it, and a line of any length, in memory.
TEST(ServerHead, RefusesAHeadPastTheBoundAndCloses) {
  Running sim{ServerSettings{}};
  // Each case passes the bound in another part of the head. The log line shows what was known by
  // then: with a complete request line its method and path, control characters escaped; with an
  // endless one neither, which leaves just the spaces between the empty fields and the status.
  const struct {
    const char* name;
    std::string start;
    std::string filler;  // sent again and again after the start
    std::string logged;  // how the log line ends
  } cases[] = {
      {"many header lines", "GET /v1/info/ HTTP/1.1\r\nHost: sim\r\n",
       "X-Fill: " + std::string(4000, 'a') + "\r\n", " GET /v1/info/ 431"},
      {"one endless header line", "PUT /v1/s/update/\x1b[2J/ HTTP/1.1\r\nX-Fill: ", std::string(4096, 'a'),
       " PUT /v1/s/update/\\x1b[2J/ 431"},
      {"one endless request line", "GET /v1/", std::string(4096, 'a'), "   431"},
  };
  size_t lines = 0;
  for (const auto& c : cases) {
    RawClient raw(sim.port());
    // Sends from a second thread so that the answer can be read meanwhile. The flood stops at 4
    // MiB, 64 times the bound, or sooner when the server closes and send() fails.
    std::thread flood([&raw, &c] {
      bool sending = raw.send(c.start);
      for (size_t sent = 0; sending && sent < (size_t{4} << 20); sent += c.filler.size()) {
        sending = raw.send(c.filler);
      }
      raw.endSending();
    });
    const std::string answer = raw.answer();
    flood.join();
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 431 Request Header Fields Too Large") << c.name;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << c.name << answer;
    EXPECT_NE(answer.find(R"("message":"Request line and headers larger than 65536 bytes")"), std::string::npos)
        << c.name << answer;
    EXPECT_TRUE(raw.closedByServer()) << c.name;
    // Each refused head adds exactly one line, and waiting for it here makes back() the line of
    // this case.
    ASSERT_EQ(sim.waitForLogLines(++lines), lines) << c.name;
    EXPECT_TRUE(sim.log().back().ends_with(c.logged)) << c.name << ": " << sim.log().back();
  }

  // Just within the bound, and on a connection that goes on.
  RawClient raw(sim.port());
  std::string head = "GET /v1/info/ HTTP/1.1\r\nHost: sim\r\nAuthorization: bearer any\r\n";
  while (head.size() < 64 * 1024 - 4100) head += "X-Fill: " + std::string(4000, 'a') + "\r\n";
  ASSERT_TRUE(raw.send(head + "\r\n"));
  EXPECT_EQ(statusLine(raw.answer()), "HTTP/1.1 200 OK");
  ASSERT_TRUE(raw.send(kInfoRequest));
  EXPECT_EQ(statusLine(raw.answer()), "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, AnswersWholeWhateverRangeIsAsked) {
  auto whole = client.Get("/v1/info/");
  ASSERT_TRUE(whole);
  // Thousands of one-byte parts made an answer of hundreds of megabytes.
  std::string many = "bytes=0-0";
  // Adds one-byte ranges, with positions cycling through 0 to 49, until the header value is about
  // 7500 characters long.
  for (int i = 1; many.size() < 7500; ++i) many += "," + std::to_string(i % 50) + "-" + std::to_string(i % 50);
  // A plain range, one counted from the end, the long list, a malformed one and an unknown unit:
  // all must get the same whole body with status 200, under either spelling of the header's name.
  for (const std::string& range : {std::string("bytes=0-1"), std::string("bytes=-3"), many,
                                   std::string("bytes=x"), std::string("items=0-1")}) {
    for (const char* name : {"Range", "range"}) {
      auto res = client.Get("/v1/info/", {{name, range}});
      ASSERT_TRUE(res) << range.substr(0, 20);
      EXPECT_EQ(res->status, 200) << name << ": " << range.substr(0, 20);
      EXPECT_EQ(res->body, whole->body) << range.substr(0, 20);
      EXPECT_FALSE(res->has_header("Content-Range"));
    }
  }
}

// The library read a body until the connection ended, so a PUT or POST
// without a length was refused after its read time-out.
TEST_F(ServerTest, ARequestWithoutLengthHasNoBody) {
  ASSERT_EQ(client.Post("/v1/s1/update/", kCreate, "application/json")->status, 201);
  const struct {
    const char* request;
    const char* status;
    const char* body;  // part of it
  } cases[] = {
      {"PUT /admin/s1/update/blue%20sky/fail/", "HTTP/1.1 200 OK", "{}"},
      {"POST /admin/faults/", "HTTP/1.1 400 Bad Request", "Bad fault rule: unexpected end of JSON input"},
      {"PUT /v1/s1/update/blue%20sky/action/pause/", "HTTP/1.1 409 Conflict", "is FAILED"},
  };
  // One connection for all: each request ends where its head ends.
  RawClient raw(sim.port());
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // Sends neither Content-Length nor a chunked encoding. If the server waited for a body, the
    // time bound below would catch it.
    ASSERT_TRUE(raw.send(std::string(c.request) + " HTTP/1.1\r\nHost: sim\r\nAuthorization: bearer good\r\n\r\n"));
    const std::string answer = raw.answer();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(statusLine(answer), c.status) << c.request;
    EXPECT_NE(answer.find(c.body), std::string::npos) << c.request << ": " << answer;
    EXPECT_LT(took, std::chrono::seconds(2)) << c.request;
  }
}

TEST(ServerAdmin, TakesTheSimulatorsTokensWhenItHasSome) {
  const struct {
    const char* method;
    const char* path;
    const char* body;
  } requests[] = {
      {"GET", "/admin/faults/", ""},
      {"POST", "/admin/faults/", R"({"path":"/info/","status":503})"},
      {"DELETE", "/admin/faults/", ""},
      {"PUT", "/admin/s1/update/blue/fail/", ""},
      {"GET", "/admin/requests/", ""},
      {"GET", "/admin/nowhere/", ""},
  };
  // Generic, because the table's struct has no name to write as a parameter type. A null
  // authorization sends no header, and -1 stands for no answer at all.
  auto send = [](int port, const auto& r, const char* authorization) {
    httplib::Client client("127.0.0.1", port);
    httplib::Request req;
    req.method = r.method;
    req.path = r.path;
    req.body = r.body;
    req.headers = {{"Content-Type", "application/json"}};
    if (authorization != nullptr) req.headers.emplace("Authorization", authorization);
    auto res = client.send(req);
    return res ? res->status : -1;
  };
  {
    Running guarded(withTokens({"good"}));
    for (const auto& r : requests) {
      // The cast gives the list a single element type; a bare nullptr next to string literals
      // would not let it be deduced.
      for (const char* authorization : {static_cast<const char*>(nullptr), "bearer wrong", "Basic good", "bearer "}) {
        // Holds for the unknown admin route as well, so the token is checked before the route and
        // a caller without one cannot tell which routes exist.
        EXPECT_EQ(send(guarded.port(), r, authorization), 401)
            << r.method << " " << r.path << " with " << (authorization ? authorization : "nothing");
      }
      // Only 401 is ruled out: with the token accepted, the unknown route and the deployment that
      // was never created may still answer with errors of their own.
      EXPECT_NE(send(guarded.port(), r, "Bearer good"), 401) << r.method << " " << r.path;
    }
    // The refused rules were never added: only the accepted one was, and
    // the DELETE after it cleared it.
    httplib::Client client("127.0.0.1", guarded.port());
    EXPECT_EQ(client.Get("/admin/faults/", {{"Authorization", "bearer good"}})->body, "[]");
  }
  // Without tokens of its own, the simulator takes any request there, as before.
  Running open{ServerSettings{}};
  for (const auto& r : requests) {
    EXPECT_NE(send(open.port(), r, nullptr), 401) << r.method << " " << r.path;
  }
}

// What a reader of the log asks before reading it: when no request is left
// unlogged, every answered request is in the log.
TEST(ServerLog, CountsTheRequestsAnsweredButNotLoggedYet) {
  Running sim{ServerSettings{}};
  httplib::Client client("127.0.0.1", sim.port());
  const httplib::Headers auth{{"Authorization", "bearer any"}};
  // The asking request itself is left out.
  EXPECT_EQ(client.Get("/admin/requests/")->body, R"({"unlogged":0})");
  // The first request must be logged before the hold begins; otherwise its own line could be held
  // back too and raise the count of two expected below.
  ASSERT_EQ(sim.waitForLogLines(1), 1u);

  sim.holdLog();
  // Both answers arrive although neither line can be written yet, which shows that a slow log does
  // not hold up the client.
  ASSERT_EQ(client.Get("/v1/info/", auth)->status, 200);
  ASSERT_EQ(client.Get("/v1/nowhere/", auth)->status, 404);
  EXPECT_EQ(client.Get("/admin/requests/")->body, R"({"unlogged":2})");
  EXPECT_EQ(sim.log().size(), 1u);

  sim.releaseLog();
  std::string unlogged;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Repeats because the lines of the earlier questions to this route may themselves still be on
  // their way. At the deadline the last value is kept for the check below.
  for (;;) {
    unlogged = client.Get("/admin/requests/")->body;
    if (unlogged == R"({"unlogged":0})" || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(unlogged, R"({"unlogged":0})");
  const auto log = sim.log();
  auto logged = [&log](const std::string& end) {
    return std::any_of(log.begin(), log.end(), [&end](const std::string& line) { return line.ends_with(end); });
  };
  EXPECT_TRUE(logged(" GET /v1/info/ 200"));
  EXPECT_TRUE(logged(" GET /v1/nowhere/ 404"));
  EXPECT_EQ(client.Post("/admin/requests/", "", "application/json")->status, 405);
}

// Asks for the service information and returns the web page's address in it. The check stops at a
// missing answer before it would read its body.
std::string uiEndpointOf(Running& sim) {
  httplib::Client client("127.0.0.1", sim.port());
  auto info = client.Get("/v1/info/", {{"Authorization", "bearer any"}});
  model::UpdateServerInfo decoded;
  EXPECT_TRUE(info && base::json::Decode(info->body, decoded)) << (info ? info->body : "no answer");
  return decoded.UiEndpoint;
}

TEST(ServerPage, ItsAddressIsReportedUnlessToldOtherwise) {
  Running own{ServerSettings{}};
  EXPECT_EQ(uiEndpointOf(own), "http://127.0.0.1:" + std::to_string(own.port()) + "/ui/");

  ServerSettings elsewhere;
  // The braces show that the address is passed on exactly as it was set.
  elsewhere.uiEndpoint = "https://ui.example.com/{x}";
  Running told{elsewhere};
  EXPECT_EQ(uiEndpointOf(told), "https://ui.example.com/{x}");
  // The page is still served here.
  EXPECT_EQ(httplib::Client("127.0.0.1", told.port()).Get("/ui/")->status, 200);

  ServerSettings none;
  // Empty is not the same as unset: unset means the simulator's own page, empty means no page, so
  // its routes answer 404 as well.
  none.uiEndpoint = "";
  Running off{none};
  EXPECT_EQ(uiEndpointOf(off), "");
  httplib::Client client("127.0.0.1", off.port());
  for (const char* path : {"/ui/", "/ui/page.js", "/ui/api/deployments"}) {
    EXPECT_EQ(client.Get(path)->status, 404) << path;
  }
}

TEST(ServerPage, ServesItsFilesUnderItsOwnPolicy) {
  Running sim{withTokens({"good"})};
  httplib::Client client("127.0.0.1", sim.port());
  // The requests carry no token although the simulator has one: the page's files are open to
  // anyone, and only its data asks for a token. The path with .. must not lead from the page to
  // the API. The 301 is visible because httplib's client follows no redirect unless told to.
  const struct {
    std::string method, path;
    int status;
    std::string contentType;  // empty: not checked
  } cases[] = {
      {"GET", "/ui/", 200, "text/html; charset=utf-8"},
      {"GET", "/ui/index.html", 200, "text/html; charset=utf-8"},
      {"GET", "/ui/page.css", 200, "text/css; charset=utf-8"},
      {"GET", "/ui/page.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/ui/icon.svg", 200, "image/svg+xml"},
      {"GET", "/ui", 301, ""},
      {"GET", "/ui/?space=s", 200, "text/html; charset=utf-8"},
      {"GET", "/ui/nothing.js", 404, "application/json"},
      {"GET", "/ui/api/", 404, "application/json"},
      {"GET", "/ui/../v1/info/", 404, ""},
      {"POST", "/ui/", 405, "application/json"},
      {"DELETE", "/ui/api/deployments", 405, "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto res = c.method == "GET" ? client.Get(c.path) : c.method == "POST" ? client.Post(c.path) : client.Delete(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (!c.contentType.empty()) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
    }
    if (c.status == 200) {
      // A position of 0 means that the header begins with this text; further directives may
      // follow.
      EXPECT_EQ(res->get_header_value("Content-Security-Policy").find("default-src 'none'; script-src 'self'"), 0u);
      EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
      EXPECT_FALSE(res->body.empty());
    }
  }
  EXPECT_EQ(client.Get("/ui")->get_header_value("Location"), "/ui/");
  // What the page is made of, byte for byte as in its source files.
  EXPECT_NE(client.Get("/ui/")->body.find("page.js"), std::string::npos);
}

TEST(ServerPage, ItsDataFollowsTheTokenRule) {
  Running guarded{withTokens({"good"})};
  httplib::Client client("127.0.0.1", guarded.port());
  ASSERT_EQ(client.Post("/v1/s1/update/", {{"Authorization", "bearer good"}}, kCreate, "application/json")->status,
            201);
  const struct {
    std::string authorization;  // empty: none sent
    int status;
  } cases[] = {{"", 401}, {"bearer wrong", 401}, {"Basic good", 401}, {"Bearer good", 200}, {"bearer good", 200}};
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
    auto res = client.Get("/ui/api/deployments", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.authorization;
    // Refused, it tells nothing of the deployments.
    EXPECT_EQ(res->body.find("blue sky") != std::string::npos, c.status == 200) << res->body;
  }
  // A space without deployments gives an empty list and not an error, and the deployment made
  // above in s1 must not show in it.
  auto spaced = client.Get("/ui/api/deployments?space=elsewhere", {{"Authorization", "bearer good"}});
  EXPECT_EQ(spaced->body, R"({"time_scale":1,"spaces":[]})");

  // Without tokens of its own the simulator asks none of the page.
  Running open{ServerSettings{}};
  auto res = httplib::Client("127.0.0.1", open.port()).Get("/ui/api/deployments");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
}

// Control characters of a request reached the log raw, and with them the
// terminal that shows it.
TEST(ServerLog, EscapesWhatCouldDriveATerminal) {
  Running sim{ServerSettings{}};
  RawClient raw(sim.port());
  ASSERT_TRUE(raw.send("GET /v1/\x1b[2J\a\t\r\x7f\xc2\x9b\xe2\x80\xae\xff/ HTTP/1.1\r\nHost: sim\r\n\r\n"));
  EXPECT_EQ(statusLine(raw.answer()), "HTTP/1.1 404 Not Found");
  ASSERT_EQ(sim.waitForLogLines(1), 1u);
  const std::string line = sim.log().front();
  EXPECT_TRUE(line.ends_with(R"( GET /v1/\x1b[2J\a\t\r\x7f\u009b\u202e\xff/ 404)")) << line;
}

TEST(ServerHttps, ServesWithTheGivenCertificate) {
  Running sim(withCertificate());
  httplib::SSLClient client("127.0.0.1", sim.port());
  // Keeps the test independent of who issued the certificate and for which name.
  client.enable_server_certificate_verification(false);
  // The connection waits between the requests, and is taken up again.
  for (int i = 0; i < 3; ++i) {
    auto res = client.Get("/v1/info/", {{"Authorization", "bearer any"}});
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(sim.waitForLogLines(3), 3u);
}

}  // namespace
}  // namespace sim
