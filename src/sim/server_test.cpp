#include "sim/server.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "model/deployment.h"
#include "service/test_server.h"

namespace sim {
namespace {

class FixedClock final : public Clock {
 public:
  base::Time now() const override { return base::Time::fromUnix(1800000000); }
};

constexpr const char* kCreate =
    R"({"phases":[{"desired_duration":60,"id":1},{"desired_duration":60,"id":2},)"
    R"({"desired_duration":60,"id":3}],"description":"","label":"blue sky",)"
    R"("group_A":"web-v1","group_B":"web-v2","algorithm":"rb","autotransition":false})";

// A simulator served from a thread of the test.
class Running {
 public:
  explicit Running(ServerSettings settings) : engine_(clock_, EngineSettings{}) {
    settings.log = [this](const std::string& line) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return !logHeld_; });
      log_.push_back(line);
    };
    server_ = std::make_unique<Server>(engine_, faults_, std::move(settings));
    port_ = server_->bind().value_or(-1);
    thread_ = std::thread([this] {
      server_->serve();
      served_ = true;
    });
    // A server that never comes up fails the test instead of holding it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->isRunning() && !served_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_->isRunning()) {
      ADD_FAILURE() << "the simulator did not start serving on port " << port_;
      server_->stop();
    }
  }
  ~Running() {
    releaseLog();
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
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
    released_.notify_all();
  }
  // The line is written after the answer is sent, so it may trail a little.
  size_t waitForLogLines(size_t wanted) {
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
  FixedClock clock_;
  Engine engine_;
  FaultTable faults_;
  std::unique_ptr<Server> server_;
  int port_ = -1;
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

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : sim(withTokens({"good"})), client("127.0.0.1", sim.port()) {
    client.set_default_headers({{"Authorization", "bearer good"}});
  }

  std::string message(const httplib::Result& res) {
    model::UpdateServerError error;
    EXPECT_TRUE(base::json::Decode(res->body, error).has_value()) << res->body;
    return error.Message;
  }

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

  auto byLabel = client.Get(base + "blue%20sky/");
  ASSERT_TRUE(byLabel);
  EXPECT_EQ(byLabel->status, 200);

  auto list = client.Get(base);
  ASSERT_TRUE(list);
  base::json::Object summaries;
  ASSERT_TRUE(base::json::Decode(list->body, summaries));
  EXPECT_EQ(summaries.size(), 1u);

  const char* step = R"({"from_phase":1,"to_phase":2,"step_type":"normal"})";
  EXPECT_EQ(client.Put(base + d.Id + "/action/step/", step, "application/json")->status, 200);
  auto again = client.Put(base + d.Id + "/action/step/", step, "application/json");
  EXPECT_EQ(again->status, 409);
  EXPECT_NE(message(again).find("not in from_phase Rampup"), std::string::npos);

  EXPECT_EQ(client.Put(base + "blue%20sky/action/pause/", "", "application/json")->status, 200);
  EXPECT_EQ(client.Put(base + d.Id + "/action/resume/", "", "application/json")->status, 200);
  EXPECT_EQ(client.Delete(base + d.Id + "/")->status, 409);
  EXPECT_EQ(client.Delete(base + d.Id + "/?force=true")->status, 204);
  EXPECT_EQ(client.Get(base + d.Id + "/")->status, 404);
  EXPECT_EQ(sim.waitForLogLines(10), 10u);
}

TEST_F(ServerTest, ListAnswersOneSummaryPerIdInCreationOrder) {
  const std::string base = "/v1/s1/update/";
  EXPECT_EQ(client.Get(base)->body, "{}");
  std::string second = kCreate;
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
  httplib::Client bare("127.0.0.1", sim.port());
  EXPECT_EQ(bare.Get("/v1/info/")->status, 401);
  for (const char* header : {"bearer wrong", "Basic good", "bearer "}) {
    auto res = bare.Get("/v1/info/", {{"Authorization", header}});
    EXPECT_EQ(res->status, 401) << header;
    EXPECT_NE(message(res).find("bearer token"), std::string::npos);
  }
  auto info = bare.Get("/v1/info/", {{"Authorization", "Bearer good"}});
  ASSERT_EQ(info->status, 200);
  model::UpdateServerInfo decoded;
  ASSERT_TRUE(base::json::Decode(info->body, decoded));
  EXPECT_EQ(decoded.CloudBackends, std::vector<std::string>{"sim"});
}

TEST_F(ServerTest, FaultsAnswerAsToldAndCanFailADeployment) {
  auto rule = client.Post(
      "/admin/faults/",
      R"({"method":"GET","path":"info","status":503,"body":"{\"message\":\"down\"}","times":1})",
      "application/json");
  ASSERT_EQ(rule->status, 201) << rule->body;
  auto faulted = client.Get("/v1/info/");
  EXPECT_EQ(faulted->status, 503);
  EXPECT_EQ(faulted->body, R"({"message":"down"})");
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);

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
  for (const char* body : {"", "{", "not json", R"({"status":"503"})", R"({"delay_ms":0.5})",
                           R"([{"path":"/info/","status":503},{"times":"x"}])"}) {
    auto res = client.Post("/admin/faults/", body, "application/json");
    ASSERT_TRUE(res) << body;
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_TRUE(message(res).starts_with("Bad fault rule: ")) << message(res);
  }
  EXPECT_EQ(client.Get("/admin/faults/")->body, "[]");
  EXPECT_EQ(client.Get("/v1/info/")->status, 200);
}

TEST_F(ServerTest, RefusesABodyOverOneMebibyteAndServesOn) {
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
  EXPECT_EQ(client.Get("/admin/faults/")->body, "[]");
}

// Sockets that connect and never send a request, as an idle pool of a
// client or a port scan leaves them.
class IdleConnections {
 public:
  IdleConnections(int port, int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      fds_.push_back(fd);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
      ++connected_;
    }
  }
  ~IdleConnections() {
    for (int fd : fds_) ::close(fd);
  }
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;
  int connected() const { return connected_; }

 private:
  std::vector<int> fds_;
  int connected_ = 0;
};

TEST(ServerLoad, AnswersPromptlyWhileHundredsOfConnectionsIdle) {
  Running sim{ServerSettings{}};
  IdleConnections idle(sim.port(), 300);
  ASSERT_EQ(idle.connected(), 300);
  httplib::Client client("127.0.0.1", sim.port());
  client.set_read_timeout(std::chrono::seconds(30));
  const auto start = std::chrono::steady_clock::now();
  auto res = client.Get("/v1/info/", {{"Authorization", "bearer any"}});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Waiting its turn behind them took five seconds per few idle
  // connections; a generous bound, not a measure of speed.
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// What a reader of the log asks before reading it: when no request is left
// unlogged, every answered request is in the log.
TEST(ServerLog, CountsTheRequestsAnsweredButNotLoggedYet) {
  Running sim{ServerSettings{}};
  httplib::Client client("127.0.0.1", sim.port());
  const httplib::Headers auth{{"Authorization", "bearer any"}};
  // The asking request itself is left out.
  EXPECT_EQ(client.Get("/admin/requests/")->body, R"({"unlogged":0})");
  ASSERT_EQ(sim.waitForLogLines(1), 1u);

  sim.holdLog();
  ASSERT_EQ(client.Get("/v1/info/", auth)->status, 200);
  ASSERT_EQ(client.Get("/v1/nowhere/", auth)->status, 404);
  EXPECT_EQ(client.Get("/admin/requests/")->body, R"({"unlogged":2})");
  EXPECT_EQ(sim.log().size(), 1u);

  sim.releaseLog();
  std::string unlogged;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

TEST(ServerHttps, ServesWithTheGivenCertificate) {
  Running sim(withCertificate());
  httplib::SSLClient client("127.0.0.1", sim.port());
  client.enable_server_certificate_verification(false);
  auto res = client.Get("/v1/info/", {{"Authorization", "bearer any"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace sim
