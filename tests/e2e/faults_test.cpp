// Network faults, strange answers and broken configuration through the real
// plugin executable: every case ends in bounded time with its message and
// exit status, and the session's access token never reaches the console,
// the trace included.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <span>
#include <sstream>
#include <thread>

#include "plugin_session.h"
#include "product.h"
#include "run_process.h"
#include "service/test_server.h"
#include "sim_process.h"
#include "testing/without_root.h"

namespace {

using service::testing::LocalServer;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::PluginSession;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::SimProcess;
using testing_support::TempDir;
using Env = std::map<std::string, std::optional<std::string>>;
using namespace std::chrono_literals;

// The space's GUID as it appears in request paths and in the "Showing status" and "Deleting
// deployment" lines, whereas the indicator line names the space in words.
const std::string kSpace = PluginSession::spaceGuid();
// The traced run prints this on standard output, ahead of its other text, so expectExchange puts
// it in front of the expected output instead of looking for it on standard error.
const std::string kDeprecation = "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable\n";
// What the trace shows in place of the token's header. Finding it proves that a trace was written
// and reached the header, so a missing token cannot be explained by a missing trace.
const std::string kHiddenToken = "Authorization: [PRIVATE DATA HIDDEN]";

std::string indicator(const std::string& command, const std::string& space = "development") {
  return "Performing sorvane-" + command + " command in org example-org / space " + space +
         " as jane.doe@example.com...\n";
}

// The address of the deployment list. Connection failures quote it in full, with the trailing
// slash, so the expected messages are built from it.
std::string listUrl(const std::string& endpoint) { return endpoint + "/v1/" + kSpace + "/update/"; }

// libcurl tells how long a refused connection took.
std::string withoutTimings(const std::string& text) {
  // The pattern is compiled once and kept. Text without a timing passes through unchanged, which
  // lets expectExchange apply this to any output; expected texts must therefore spell out "after N
  // ms" literally.
  static const std::regex timing("after [0-9]+ ms");
  return std::regex_replace(text, timing, "after N ms");
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. `from` must not be empty, as an empty string is found at every position
  // and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Splits text at newlines. A final newline adds no empty entry, while blank lines in between
// count: "OK\n\nlabel\n" gives three entries. The row counts and the row comparisons of the list
// tests depend on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Works on its own copy, so callers can compare two lists whatever order their entries came in.
std::vector<std::string> sorted(std::vector<std::string> items) {
  std::ranges::sort(items);
  return items;
}

// Compares positions rather than texts, so a failure reports an offset and does not print the
// output. Both checks are non-fatal, and a token on both streams is reported twice. It looks for
// the whole token; a fragment would pass.
void expectNoToken(const ProcessResult& r) {
  EXPECT_EQ(r.out.find(PluginSession::token()), std::string::npos) << "token on standard output";
  EXPECT_EQ(r.err.find(PluginSession::token()), std::string::npos) << "token on standard error";
}

// The results of one command run twice against the same server, first as typed and then with -v.
struct Runs {
  ProcessResult plain;
  ProcessResult traced;
};

// Runs the command as typed and again with -v, each within `limit`; the
// traced run's trace reaches standard error with the token hidden, and
// neither run shows the token.
Runs runPlainAndTraced(const PluginSession& session, const std::vector<std::string>& args, const Env& env = {},
                       std::chrono::milliseconds limit = 30s) {
  Runs runs;
  // The runs follow one another, so a server that stays up sees the requests of both. Tests that
  // count requests after a call rely on this: one request per run makes two.
  for (bool verbose : {false, true}) {
    std::vector<std::string> full = args;
    if (verbose) full.push_back("-v");
    SCOPED_TRACE(verbose ? "with -v" : "as typed");
    ProcessResult r = session.run(full, env, limit);
    EXPECT_FALSE(r.timedOut) << "still running after " << limit.count() << " ms";
    expectNoToken(r);
    if (verbose) {
      // Without this check the search for the token would also pass on a run that wrote no trace
      // at all.
      EXPECT_THAT(r.err, HasSubstr(kHiddenToken));
    }
    (verbose ? runs.traced : runs.plain) = std::move(r);
  }
  return runs;
}

// Both runs end with `status` and print `out`, the traced one after the
// deprecation line.
Runs expectExchange(const PluginSession& session, const std::vector<std::string>& args, int status,
                    const std::string& out, const Env& env = {}) {
  // The plain run's standard error is shown when the status is wrong but is not compared. The runs
  // are returned so that callers can look further, as expectBrokenAnswers does with the elapsed
  // times.
  Runs runs = runPlainAndTraced(session, args, env);
  EXPECT_EQ(runs.plain.status, status) << runs.plain.err;
  EXPECT_EQ(withoutTimings(runs.plain.out), out);
  EXPECT_EQ(runs.traced.status, status);
  EXPECT_EQ(withoutTimings(runs.traced.out), kDeprecation + out);
  return runs;
}

// A port of 127.0.0.1 on which nothing listens.
int closedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which asks the kernel to pick a free one; getsockname
  // then tells which it was. The socket is bound but does not listen, and it is closed before the
  // number is used, so a connection there is refused.
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (probe < 0 || ::bind(probe, generic, length) != 0 || ::getsockname(probe, generic, &length) != 0) return 1;
  ::close(probe);
  return ntohs(address.sin_port);
}

// Answers every connection with fixed bytes and then ends it as chosen:
// closed in order, reset, held open until the server is dropped, or never,
// sending "x" as fast as the client reads until it hangs up.
class ByteServer {
 public:
  enum class End { Close, Reset, Hold, Endless };

  // The socket is bound to a port the kernel picks and is listening before the constructor
  // returns. A client may therefore connect at once, and waits in the backlog until the thread
  // accepts it. The port is read before the thread starts and does not change afterwards.
  ByteServer(std::string reply, End end) : reply_(std::move(reply)), end_(end) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || ::bind(listener_, generic, length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, generic, &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // The order matters. Shutting down the listener makes a waiting accept4 fail, which ends serve,
  // and shutting down the open connections releases a recv or send the thread is blocked in.
  // Without these steps join could wait for ever.
  ~ByteServer() {
    ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    thread_.join();
    // What is left here are connections still on the list, such as those kept by End::Hold. They
    // are closed after the join, when the thread can no longer use their numbers, and for the same
    // reason the list needs no lock.
    for (int fd : open_) ::close(fd);
    ::close(listener_);
  }

  // The thread works through `this`, so the object must stay where it was built. Deleting the
  // copies also keeps the compiler from supplying moves.
  ByteServer(const ByteServer&) = delete;
  ByteServer& operator=(const ByteServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    // Connections are served one after another on a single thread, which is enough because the two
    // runs of a command do not overlap. A second client would wait until the first connection had
    // been dealt with.
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // This is how the loop ends: the destructor's shutdown of the listener makes the call fail.
      if (fd < 0) return;
      {
        std::lock_guard lock(mutex_);
        // Listed before the first read, so that the destructor can interrupt the thread even while
        // it waits for a request.
        open_.push_back(fd);
      }
      // The request is taken in before anything is sent or closed. Closing a TCP socket that still
      // holds unread data makes Linux send a reset, which would turn End::Close into End::Reset.
      readRequestHead(fd);
      sendAll(fd, reply_);
      if (end_ == End::Endless) {
        // Blocks of 64 KiB (1 << 16) are sent until a send fails, because the client hung up or
        // the destructor shut the connection down. Since send blocks when the buffers are full,
        // the client's reading sets the pace.
        const std::string block(1 << 16, 'x');
        while (sendAll(fd, block)) {
        }
      }
      // The connection stays open and on the list while the thread goes back to accepting, so the
      // second run gets its own stalled answer though the first connection has not been closed.
      if (end_ == End::Hold) continue;
      if (end_ == End::Reset) {
        // Long enough for the client to have read what was sent, so that
        // the reset breaks the body rather than the status line.
        std::this_thread::sleep_for(500ms);
        // Lingering switched on with a time of zero makes close drop the connection with a reset
        // instead of the orderly end of stream.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      // Removal and close happen under one lock. Otherwise the destructor could find a number on
      // the list that was already closed, and perhaps given to another descriptor, and shut that
      // down.
      std::lock_guard lock(mutex_);
      std::erase(open_, fd);
      ::close(fd);
    }
  }

  // Reads up to the blank line that ends the headers, and gives up quietly when the client closes
  // or the read fails. The whole text is searched again after each read because the four bytes of
  // the mark may arrive split over two reads. A request body is not waited for.
  static void readRequestHead(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
  }

  // Returns false once the connection is gone, which is what stops the endless answer. One send
  // may take just part of the bytes, hence the loop. An empty reply sends nothing and counts as
  // success, which is how the "no answer at all" case works.
  static bool sendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE would
      // kill the test program.
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  std::string reply_;
  End end_;
  int listener_ = -1;
  int port_ = -1;
  // Guards open_, which the serving thread changes and the destructor walks through while that
  // thread may still be running.
  std::mutex mutex_;
  std::vector<int> open_;
  std::thread thread_;
};

// A server answering every GET with `body` as JSON.
std::unique_ptr<LocalServer> answering(std::string body,
                                       LocalServer::Scheme scheme = LocalServer::Scheme::Http) {
  return std::make_unique<LocalServer>(
      [body = std::move(body)](httplib::Server& s) {
        // The handler owns a copy of the body, so it can answer repeated requests and does not
        // depend on a string of the caller's. No handler is set for methods other than GET.
        s.Get(".*", [body](const httplib::Request&, httplib::Response& res) {
          res.set_content(body, "application/json");
        });
      },
      scheme);
}

// The length is a parameter of its own, not taken from a body, so that a head can promise more
// than is sent. The blank line is included: the body can be appended directly.
std::string httpHead(const std::string& status, const std::vector<std::string>& headers, size_t length) {
  std::string head = "HTTP/1.1 " + status + "\r\n";
  for (const auto& h : headers) head += h + "\r\n";
  return head + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// ---------------------------------------------------------------------------
// The network.

TEST(NetworkFaults, NothingListening) {
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(closedPort());
  PluginSession session(endpoint);
  // The port in the expected message is what follows the last colon of the endpoint, as the first
  // colon belongs to "http:". The message names the request, then libcurl's general error, then
  // its detail in brackets.
  expectExchange(session, {"list"}, 1,
                 indicator("list") + "FAILED\nGET " + listUrl(endpoint) +
                     ": Couldn't connect to server (Failed to connect to 127.0.0.1 port " +
                     endpoint.substr(endpoint.rfind(':') + 1) + " after N ms: Couldn't connect to server)\n");
}

// An answer broken or without end, from a server that sends bytes as they
// stand, and what each run of the plugin prints for it.
struct BrokenAnswer {
  std::string name;
  std::string reply;
  ByteServer::End end;
  std::vector<std::string> args;
  int status;
  std::string out;  // {EP} stands for the server's address
};

const std::string kPartialBody = R"({"d1": {"_id": "abc)";
// The head promises 1000 bytes and the body has 19, so a client cut off here still expects 981.
// The expected messages compute that number from kPartialBody, which must stay above this line
// because strings at namespace scope are initialised from top to bottom.
const std::string kPartialAnswer =
    httpHead("200 OK", {"Content-Type: application/json"}, 1000) + kPartialBody;

void expectBrokenAnswers(std::span<const BrokenAnswer> cases) {
  using End = ByteServer::End;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, declared before the session that uses its address. It goes away
    // at the end of the case, which releases the connections that End::Hold kept.
    ByteServer server(c.reply, c.end);
    PluginSession session(server.url());
    std::string out = replaceAll(c.out, "{EP}", server.url());
    if (testing_support::testingWindowsBuild() && c.end == End::Reset) {
      // Wine's sockets end the stream where Linux reports the reset.
      out = replaceAll(out, "Failure when receiving data from the peer (Recv failure: Connection reset by peer)",
                       "Transferred a partial file (transfer closed with " +
                           std::to_string(1000 - kPartialBody.size()) + " bytes remaining to read)");
    }
    Runs runs = expectExchange(session, c.args, c.status, out);
    // These cases give the command a limit of one second. A shorter run would have failed for some
    // other reason than the limit; the upper bound of 15 seconds leaves room for a slow machine
    // yet stays well below the 30 seconds after which the run counts as hung.
    if (c.end == End::Hold) {
      for (const auto* r : {&runs.plain, &runs.traced}) {
        EXPECT_GE(r->elapsed, 1s);
        EXPECT_LT(r->elapsed, 15s);
      }
    }
  }
}

TEST(NetworkFaults, BrokenAndEndlessAnswers) {
  using End = ByteServer::End;
  const std::string html = "<html><body><h1>Bad Gateway</h1></body></html>";
  // Of these headers just Server appears in the message expected for status 500, together with the
  // Content-Length that httpHead adds. Date, Content-Type and Connection are there to show that
  // they are left out.
  const std::vector<std::string> proxyHeaders = {"Server: nginx", "Date: Mon, 01 Jan 2024 00:00:00 GMT",
                                                 "Content-Type: text/html", "Connection: close"};
  const std::string showing = indicator("show") + "Showing status for deployment web / space " + kSpace + "...\n";
  // Two kinds of failure are told apart. A body that does not arrive whole, or an error status,
  // prints FAILED. A complete answer with status 200 that is not JSON gets past that point and
  // fails in decoding, so its message follows without FAILED, and without OK. All of them exit
  // with 1.
  const BrokenAnswer cases[] = {
      {"reset in the middle of the body", kPartialAnswer, End::Reset, {"list"}, 1,
       indicator("list") +
           "FAILED\nError reading response body: Failure when receiving data from the peer "
           "(Recv failure: Connection reset by peer)\n"},
      {"closed in the middle of the body", kPartialAnswer, End::Close, {"list"}, 1,
       indicator("list") + "FAILED\nError reading response body: Transferred a partial file (transfer closed with " +
           std::to_string(1000 - kPartialBody.size()) + " bytes remaining to read)\n"},
      // Read up to the limit, long before the time limit.
      {"a fast body that never ends", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"version\": \"",
       End::Endless, {"service-info"}, 1,
       indicator("service-info", "") + "FAILED\nError reading response body: response body larger than 256 MiB\n"},
      {"HTML error page", httpHead("500 Internal Server Error", proxyHeaders, html.size()) + html, End::Close,
       {"list"}, 1,
       indicator("list") + "FAILED\nUnexpected response using service endpoint ({EP}), error code = 500, message = " +
           html + " (headers = Server: nginx; Content-Length: " + std::to_string(html.size()) + ")\n"},
      {"HTML page with status 200 for the list", httpHead("200 OK", proxyHeaders, html.size()) + html, End::Close,
       {"list"}, 1,
       indicator("list") + "Error umarshalling response body: invalid character '<' looking for beginning of value\n"},
      {"HTML page with status 200 for one deployment", httpHead("200 OK", proxyHeaders, html.size()) + html,
       End::Close, {"show", "web"}, 1,
       showing + "Error umarshalling response body: invalid character '<' looking for beginning of value\n"},
  };
  expectBrokenAnswers(cases);
}

// Each waits for the whole time limit, in both runs; in the slow stage.
TEST(NetworkFaults, AnswersThatStallEndAtTheTimeLimit) {
  using End = ByteServer::End;
  const std::string showing = indicator("show") + "Showing status for deployment web / space " + kSpace + "...\n";
  // The limit has to hold in both stages of an exchange: while the rest of a body is awaited, and
  // while not even a status line has come. Either way the message names the command and the limit,
  // without FAILED, and ends with an empty line.
  const BrokenAnswer cases[] = {
      {"a body that never ends", kPartialAnswer, End::Hold, {"list", "-timeout", "1s"}, 1,
       indicator("list") + "Error issuing list command, timeout of 1s reached\n\n"},
      {"no answer at all", "", End::Hold, {"show", "web", "-timeout", "1s"}, 1,
       showing + "Error issuing show command, timeout of 1s reached\n\n"},
  };
  expectBrokenAnswers(cases);
}

TEST(NetworkFaults, SimulatorDroppingTheConnection) {
  TempDir dir;
  // The rule applies to GET requests for the list. The 64 bytes in the expected message are the
  // gap between the length the simulator announces and what it delivers before it drops the
  // connection.
  const std::string rules = dir.write("faults.json", R"([{"method":"GET","path":"/update/","drop":true}])");
  std::string error;
  auto sim = SimProcess::start({"--token=" + PluginSession::token(), "--faults=" + rules}, &error);
  // Fatal, because the simulator is dereferenced on the next line.
  ASSERT_TRUE(sim) << error;
  PluginSession session(sim->endpoint());
  expectExchange(session, {"list"}, 1,
                 indicator("list") +
                     "FAILED\nError reading response body: Transferred a partial file (transfer closed with 64 bytes "
                     "remaining to read)\n");
}

TEST(NetworkFaults, RedirectToAnotherHostLeavesTheTokenBehind) {
  auto target = answering("{}");
  // The target is addressed as localhost, and the check of the Host header below expects that name
  // with the target's own port.
  const std::string targetBase = "http://localhost:" + std::to_string(target->port());
  LocalServer origin([targetBase](httplib::Server& s) {
    s.Get(".*", [targetBase](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      // The original target is kept in the new address, so the second server must see the same
      // list path as the first.
      res.set_header("Location", targetBase + req.target);
    });
  });
  PluginSession session(origin.url());
  expectExchange(session, {"list"}, 0, indicator("list") + "OK\n\nNo deployments found\n");

  const auto first = origin.requests();
  const auto second = target->requests();
  // One request for each of the two runs, on both servers. The sizes are asserted fatally because
  // the loop below indexes into both lists.
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(first[i].get("Authorization"), "bearer " + PluginSession::token());
    EXPECT_EQ(second[i].path, "/v1/" + kSpace + "/update/");
    EXPECT_EQ(second[i].get("Host"), "localhost:" + std::to_string(target->port()));
    // The token is dropped at the new host while an ordinary header, Accept-Language, still
    // travels along. This shows that the redirected request was not simply stripped of all its
    // headers.
    EXPECT_FALSE(second[i].has("Authorization"));
    EXPECT_EQ(second[i].get("Accept-Language"), "en");
  }
}

// A 303 answer to a DELETE sends a GET on; the DELETE is never repeated,
// even to a server that would accept it.
TEST(NetworkFaults, DeleteSentOnBySeeOtherBecomesAGet) {
  // Both methods are accepted and recorded here, so a repeated DELETE would not fail by itself;
  // the check of the method below is what would catch it.
  LocalServer elsewhere([](httplib::Server& s) {
    auto accept = [](const httplib::Request&, httplib::Response& res) { res.status = 204; };
    s.Get(".*", accept);
    s.Delete(".*", accept);
  });
  const std::string location = elsewhere.url() + "/v1/elsewhere/";
  LocalServer origin([location](httplib::Server& s) {
    s.Delete(".*", [location](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      res.set_header("Location", location);
    });
  });
  PluginSession session(origin.url());
  // The command counts as successful on the strength of the 204 that the GET receives at the
  // second address. The -f option shows up as "?force=true" in the first request.
  expectExchange(session, {"delete", "L", "-f"}, 0,
                 indicator("delete") + "Deleting deployment L / space " + kSpace +
                     "...\nOK\nSuccessfully deleted deployment (L)\n");

  const auto first = origin.requests();
  const auto second = elsewhere.requests();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(first[i].method, "DELETE");
    EXPECT_EQ(first[i].path, "/v1/" + kSpace + "/update/L/?force=true");
    EXPECT_EQ(second[i].method, "GET");
    EXPECT_EQ(second[i].path, "/v1/elsewhere/");
    EXPECT_FALSE(second[i].has("Authorization"));
  }
}

TEST(NetworkFaults, UntrustedCertificate) {
  if (testing_support::testingWindowsBuild()) {
    GTEST_SKIP() << "Wine's Schannel accepts any certificate when no CA file is given; "
                    "only a real Windows shows the rejection";
  }
  auto server = answering("{}", LocalServer::Scheme::Https);
  PluginSession session(server->url());
  // Neither variable carries a value, so the test names no CA file or directory to the plugin and
  // the server's self-signed certificate has to be refused.
  const Env untrusted = {{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", std::nullopt}};
  expectExchange(session, {"list"}, 1,
                 indicator("list") + "FAILED\nGET " + listUrl(server->url()) +
                     ": SSL peer certificate or SSH remote key was not OK (SSL certificate problem: self-signed "
                     "certificate)\n",
                 untrusted);
  // The handshake comes before any HTTP, so after a refusal the server must not have seen a
  // request, nor with it the token.
  EXPECT_TRUE(server->requests().empty()) << "a request went out over an unverified connection";
}

TEST(NetworkFaults, CertificateTrustedThroughTheCaFile) {
  auto server = answering("{}", LocalServer::Scheme::Https);
  // Schannel matches the certificate's names, not its addresses.
  const std::string endpoint = testing_support::testingWindowsBuild()
                                   ? "https://localhost:" + std::to_string(server->port())
                                   : server->url();
  PluginSession session(endpoint);
  // Apart from the address used for Windows, the one difference from the untrusted case is that
  // SSL_CERT_FILE now names the test certificate. Success here therefore shows that the variable
  // is what brings the trust.
  const Env trusted = {{"SSL_CERT_FILE", service::testing::testCertificatePath()}, {"SSL_CERT_DIR", std::nullopt}};
  expectExchange(session, {"list"}, 0, indicator("list") + "OK\n\nNo deployments found\n", trusted);
}

// ---------------------------------------------------------------------------
// Large and ill-typed answers.

TEST(LargeAnswers, TenMegabyteListAndField) {
  // The descriptions alone make 16000 times 500 bytes, or 8 million; the other fields carry the
  // list past 10 MiB, which the assertion on the body's size confirms before anything is measured.
  constexpr int kCount = 16000;
  nlohmann::json list = nlohmann::json::object();
  std::vector<std::string> ids;
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    // The identifier differs from the key: entry 7 is "id-7" under the key "k7". Output taken from
    // the keys would thus not pass for identifiers.
    ids.push_back("id-" + n);
    list["k" + n] = {{"_id", ids.back()},
                     {"label", "web-" + n},
                     {"description", std::string(500, 'x')},
                     {"status", "COMPLETED"},
                     {"group_A", {{"label", "app-a"}, {"initial_size", 2}}},
                     {"group_B", {{"label", "app-b"}, {"current_size", 2}}},
                     {"backends", {{"type", "CF"}}},
                     {"routes", {"web.example.com"}},
                     {"current_phase", 4}};
  }
  const std::string body = list.dump();
  ASSERT_GE(body.size(), 10u << 20);
  auto server = answering(body);
  PluginSession session(server->url());
  // The default time limit is not what this measures.
  const std::vector<std::string> slack = {"-timeout", "2m"};

  std::vector<std::string> args = {"list", "-q"};
  args.insert(args.end(), slack.begin(), slack.end());
  // The process gets 150 seconds and the command itself 2 minutes, so a command that is too slow
  // ends with its own timeout message before the test has to stop it.
  Runs quiet = runPlainAndTraced(session, args, {}, 150s);
  EXPECT_EQ(quiet.plain.status, 0);
  // Compared inside EXPECT_TRUE, so that a failure prints one short message and not two lists of
  // 16000 entries. Both sides are sorted because the order of the output is not checked here.
  EXPECT_TRUE(sorted(lines(quiet.plain.out)) == sorted(ids)) << "the identifiers, one per line";

  args = {"list"};
  args.insert(args.end(), slack.begin(), slack.end());
  Runs table = runPlainAndTraced(session, args, {}, 150s);
  EXPECT_EQ(table.plain.status, 0);
  EXPECT_THAT(table.plain.out, StartsWith(indicator("list") + "OK\n\nlabel "));
  // Four lines come before the rows: the indicator, OK, an empty line and the column titles.
  EXPECT_EQ(lines(table.plain.out).size(), 4u + kCount);

  const std::string description(10u << 20, 'y');
  auto single = answering(nlohmann::json{{"_id", "big"}, {"label", "big"}, {"description", description}}.dump());
  PluginSession showing(single->url());
  args = {"show", "big"};
  args.insert(args.end(), slack.begin(), slack.end());
  Runs show = runPlainAndTraced(showing, args, {}, 150s);
  EXPECT_EQ(show.plain.status, 0);
  // The field must come out whole on a single line, all 10485760 characters of it. EXPECT_NE on
  // the position keeps the output from being printed on failure.
  EXPECT_NE(show.plain.out.find("\ndescription: " + description + "\n"), std::string::npos);
}

TEST(WrongTypes, EveryFieldOfTheListEntries) {
  // Members of every kind, and objects whose every field has the wrong
  // type: each becomes a row of empty cells.
  const std::string body = R"({
    "every field": {"_id": true, "label": [], "description": {}, "status": false, "org_id": ["o"],
                    "org": {"a": 1}, "space_id": true, "space": [], "group_A": "app-a", "group_B": ["app-b"],
                    "phases": {"id": 1}, "backends": "cf", "routes": "r1", "current_phase": "rampup"},
    "nested fields": {"group_A": {"label": [], "initial_size": "2", "current_size": true, "mapped": "yes"},
                      "group_B": {"label": {}, "initial_size": [1], "current_size": "1", "mapped": []},
                      "phases": [{"id": "test", "start_time": false, "completion_time": [],
                                  "desired_duration": "300s"}, "phase"],
                      "backends": {"corvala_backend": [], "type": true, "cloud_backend": {}},
                      "routes": [true, [], {}]},
    "a number": 42, "a string": "deployment", "an array": [1, 2], "null": null, "a boolean": true})";
  auto server = answering(body);
  PluginSession session(server->url());

  const std::string head = indicator("list") + "OK\n\n" +
                           "label   id   status   start group   successor group   phase   time remaining   routes   \n";
  const std::string empty = "                        (0)           (0)                                         ";
  // Seven entries give seven rows: the two objects and the five members that are not objects at
  // all. The group sizes still show as (0), since a size of the wrong type counts as zero.
  std::vector<std::string> rows(7, empty);
  // The row of "nested fields". Its routes are an array of three values, none of them a string, so
  // three empty names are joined by two commas. In "every field" the routes are no array and the
  // cell stays empty.
  rows[0] = "                        (0)           (0)                                      ,,   ";
  Runs table = runPlainAndTraced(session, {"list"});
  for (const auto* r : {&table.plain, &table.traced}) {
    EXPECT_EQ(r->status, 0);
    // Takes the deprecation line away, so that both runs can be compared with the same head.
    const std::string out = r == &table.traced ? replaceAll(r->out, kDeprecation, "") : r->out;
    // Fatal, because the rows are cut off at the head's length and substr throws when the output
    // is shorter than that.
    ASSERT_THAT(out, StartsWith(head));
    EXPECT_EQ(sorted(lines(out.substr(head.size()))), sorted(rows)) << out;
  }
  Runs quiet = runPlainAndTraced(session, {"list", "-q"});
  EXPECT_EQ(quiet.plain.status, 0);
  // Without a usable identifier an entry still prints its line, so seven entries give seven bare
  // newlines.
  EXPECT_EQ(quiet.plain.out, std::string(7, '\n'));
}

TEST(WrongTypes, RecordsThatCannotBeDecoded) {
  const std::string showing = indicator("show") + "Showing status for deployment web / space " + kSpace + "...\n";
  const std::string failure = "Error umarshalling response body: json: cannot unmarshal ";
  struct Case {
    std::vector<std::string> args;
    std::string body;
    std::string out;
  };
  // Unlike the entries of a list, a single record with a field of the wrong type is refused, and
  // the message names the first mismatch in the text: the "show" record has many, but "_id": true
  // comes first and gives "bool into Go value of type string". For the list it is the outermost
  // value that must be an object; an array or a number there is an error.
  const Case cases[] = {
      {{"show", "web"},
       R"({"_id": true, "org_id": [], "org": {}, "space_id": false, "space": ["s"], "backends": "cf",
           "cloud_backend": [], "label": {}, "description": true, "autotransition": "yes", "status": [],
           "current_phase": "test", "routes": "r1", "group_A": "app-a", "group_B": [], "phases": {},
           "algorithm": false, "status_messages": "m"})",
       showing + failure + "bool into Go value of type string\n"},
      {{"check-status", "web", "-s", "paused"}, R"({"_id": true})",
       indicator("check-status") + failure + "bool into Go value of type string\n"},
      {{"service-info"}, R"({"cloud_backends": "sim", "version": [], "update_gui_url": false})",
       indicator("service-info", "") + failure + "string into Go value of type []string\n"},
      {{"list"}, R"([{"_id": "web"}])",
       indicator("list") + failure + "array into Go value of type map[string]interface {}\n"},
      {{"list"}, "7", indicator("list") + failure + "number into Go value of type map[string]interface {}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " answered " + c.body);
    auto server = answering(c.body);
    PluginSession session(server->url());
    expectExchange(session, c.args, 1, c.out);
  }
}

// ---------------------------------------------------------------------------
// The trace file.

TEST(TraceFile, ThatCannotBeOpenedLeavesTheTraceOnStandardError) {
  auto server = answering("{}");
  PluginSession session(server->url());
  TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  // Opening a FIFO for writing would wait for a reader that never comes.
  const std::string fifo = dir.str() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The last reason is what Linux gives when a FIFO is opened for writing without blocking and
  // nobody has it open for reading.
  const Case cases[] = {{"/nonexistent/dir/trace.log", "no such file or directory"},
                        {dir.str(), "is a directory"},
                        {fifo, "no such device or address"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (testing_support::testingWindowsBuild() && c.path == fifo) continue;  // Windows has no FIFOs
    auto r = session.run({"list"}, {{"CORVALA_TRACE", c.path}}, 30s);
    EXPECT_FALSE(r.timedOut);
    // A trace that cannot go where it was asked to does not make the command fail. The complaint
    // and the trace both go to standard error, and standard output is the same as without a trace.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, indicator("list") + "OK\n\nNo deployments found\n");
    const std::string head = "An error occurred when creating log file '" + c.path + "':\nopen " + c.path + ": ";
    if (testing_support::testingWindowsBuild()) {
      // Windows words its reasons by version and language.
      ASSERT_THAT(r.err, StartsWith(head));
      const size_t reasonEnd = r.err.find('\n', head.size());
      EXPECT_GT(reasonEnd, head.size()) << r.err;
      // 20 is the length of the text compared: the two newlines and "curl -s -L -X GET " with its
      // final blank. The reason itself must merely not be empty.
      EXPECT_EQ(r.err.compare(reasonEnd, 20, "\n\ncurl -s -L -X GET "), 0) << r.err;
    } else {
      EXPECT_THAT(r.err, StartsWith(head + c.reason + "\n\ncurl -s -L -X GET "));
    }
    EXPECT_THAT(r.err, HasSubstr(kHiddenToken));
    EXPECT_TRUE(r.err.ends_with("\nCompleted command sorvane-list\n\n")) << r.err;
    expectNoToken(r);
  }
}

TEST(TraceFile, HidesTheToken) {
  auto server = answering("{}");
  PluginSession session(server->url());
  TempDir dir;
  const std::string path = dir.str() + "/trace.log";
  auto r = session.run({"list"}, {{"CORVALA_TRACE", path}});
  EXPECT_EQ(r.status, 0);
  // With a usable file the trace goes there alone, and nothing of it is repeated on the console.
  EXPECT_EQ(r.err, "");
  std::stringstream trace;
  trace << std::ifstream(path).rdbuf();
  EXPECT_THAT(trace.str(), HasSubstr(kHiddenToken));
  EXPECT_EQ(trace.str().find(PluginSession::token()), std::string::npos);
}

// A file opened on a closed standard descriptor would receive what is
// written there.
TEST(TraceFile, WithStandardDescriptorsClosedHoldsOnlyTheTrace) {
  if (testing_support::testingWindowsBuild()) {
    GTEST_SKIP() << "under Wine the closed descriptors are the Wine loader's, which takes them for itself; "
                    "a Windows child without standard handles is tested in platform_test";
  }
  auto server = answering("{}");
  PluginSession session(server->url());
  TempDir dir;
  // An open takes the lowest free descriptor. With 1 closed, the trace file could become standard
  // output itself and collect the command's normal text; with 0, 1 and 2 closed, the first files
  // opened could take the places of all three.
  const std::vector<int> closedSets[] = {{1}, {0, 1, 2}};
  for (const auto& closed : closedSets) {
    SCOPED_TRACE("closed: " + std::to_string(closed.size()));
    // Named after the size of the set, trace-1.log and trace-3.log, so the second case does not
    // find the first one's trace.
    const std::string path = dir.str() + "/trace-" + std::to_string(closed.size()) + ".log";
    ProcessOptions options;
    options.env = session.environment();
    options.env["CORVALA_TRACE"] = path;
    options.closed = closed;
    options.limit = 30s;
    // Started through runProcess directly, because the descriptors to close are set in
    // ProcessOptions; the session supplies the environment and the plugin's path.
    auto r = testing_support::runProcess({PluginSession::plugin(), "list"}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::stringstream trace;
    trace << std::ifstream(path).rdbuf();
    // The trace must begin with the request and end with its closing line, with none of the
    // command's own output between them. Other text ahead of or behind the trace would fail as
    // well.
    EXPECT_THAT(trace.str(), StartsWith("curl -s -L -X GET "));
    EXPECT_THAT(trace.str(), testing::Not(HasSubstr("Performing sorvane-list")));
    EXPECT_THAT(trace.str(), testing::Not(HasSubstr("No deployments found")));
    EXPECT_TRUE(trace.str().ends_with("\nCompleted command sorvane-list\n\n")) << trace.str();
  }
}

// ---------------------------------------------------------------------------
// What the process inherits.

// A key log named in the environment would let whoever holds a capture of
// the exchange read the access token; the plugin has no TLS settings.
TEST(Inherited, TlsKeyLogVariableIsIgnored) {
  if (testing_support::testingWindowsBuild()) {
    GTEST_SKIP() << "Wine's TLS (GnuTLS) reads SSLKEYLOGFILE from the Linux environment, out of the Windows "
                    "program's reach; Windows' own TLS has no such variable";
  }
  auto server = answering("{}", LocalServer::Scheme::Https);
  PluginSession session(server->url());
  TempDir dir;
  const std::string keyLog = dir.str() + "/keys.log";
  // The certificate has to be trusted here, since a failed handshake would leave nothing worth
  // logging and the test would prove nothing.
  const Env env = {{"SSL_CERT_FILE", service::testing::testCertificatePath()},
                   {"SSL_CERT_DIR", std::nullopt},
                   {"SSLKEYLOGFILE", keyLog}};
  auto r = session.run({"list"}, env, 30s);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, indicator("list") + "OK\n\nNo deployments found\n");
  // Shows that the exchange did happen; without it, a missing key log could simply mean that no
  // connection was made.
  EXPECT_EQ(server->requests().size(), 1u) << "no exchange over TLS took place";
  EXPECT_FALSE(std::filesystem::exists(keyLog));
}

// ---------------------------------------------------------------------------
// Configuration files.

class BrokenConfiguration : public ::testing::Test {
 protected:
  // Must stay above the session, whose initialiser asks the server for its address: members are
  // initialised in the order they are declared.
  std::unique_ptr<LocalServer> server = answering("{}");
  PluginSession session{server->url()};

  std::string cfFile() const { return session.home().str() + "/.cf/config.json"; }
  std::string hostFile() const { return session.home().str() + "/.corvala/config.json"; }
  std::string pluginFile() const { return session.home().str() + "/.corvala/plugins/sorvane/config.json"; }

  static std::string loggedIn() {
    std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/cf_config_example_logged_in.json");
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Starts from a fresh copy of the example each time, so the cases do not affect one another. The
  // pointer reaches nested members, as "/SpaceFields/Name" does, and the value may have any JSON
  // type, which is how a wrong one is put in.
  static std::string withMember(const std::string& pointer, const nlohmann::json& value) {
    nlohmann::json config = nlohmann::json::parse(loggedIn());
    config[nlohmann::json::json_pointer(pointer)] = value;
    return config.dump(2);
  }

  // Puts a directory where the file belongs.
  static void replaceByDirectory(const std::string& file) {
    // The file goes first, since a directory cannot be created over it. Removing a path that does
    // not exist is no error, and create_directories also supplies missing parents, so this works
    // whether or not the file was there.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
  }
};

TEST_F(BrokenConfiguration, CloudFoundryFile) {
  const std::string content = loggedIn();
  const std::string token = PluginSession::token();
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: a directory in its place
    int status;
    std::string out;
    std::string err;  // {CF} stands for the file's path
  };
  // Most damage is reported on standard error with status 2. Two cases differ: a locale of the
  // wrong type is reported on standard output with status 1, and "null", which is valid JSON
  // without any settings, leads to the advice to set an endpoint.
  const Case cases[] = {
      {"empty", "", 2, "", "Configuration error: {CF}: unexpected end of JSON input\n"},
      {"cut off inside the token", content.substr(0, content.find(token) + token.size() / 2), 2, "",
       "Configuration error: {CF}: unexpected end of JSON input\n"},
      {"not JSON", "not json", 2, "", "Configuration error: {CF}: invalid character 'o' in literal null (expecting 'u')\n"},
      {"an array", "[]", 2, "",
       "Configuration error: {CF}: json: cannot unmarshal array into Go value of type core_config.Data\n"},
      {"a token of the wrong type", withMember("/AccessToken", 12345), 2, "",
       "Configuration error: {CF}: json: cannot unmarshal number into Go value of type string\n"},
      {"a space name of the wrong type", withMember("/SpaceFields/Name", true), 2, "",
       "Configuration error: {CF}: json: cannot unmarshal bool into Go value of type string\n"},
      {"a locale of the wrong type", withMember("/Locale", 7), 1,
       "Error getting cf config: json: cannot unmarshal number into Go value of type string\n", ""},
      {"null", "null", 2, "No API endpoint set. Use 'corvala api' to set an endpoint.\n\n", ""},
      {"a directory", std::nullopt, 2, "", "Configuration error: read {CF}: is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) {
      session.home().write(".cf/config.json", *c.content);
    } else {
      replaceByDirectory(cfFile());
    }
    // The expected texts are the same with and without -v. A broken file ends the command before
    // it prints the deprecation line or writes a trace.
    for (const char* extra : {"", "-v"}) {
      std::vector<std::string> args = {"list"};
      if (*extra) args.push_back(extra);
      auto r = session.run(args, {}, 30s);
      EXPECT_FALSE(r.timedOut);
      EXPECT_EQ(r.status, c.status) << extra;
      EXPECT_EQ(r.out, c.out) << extra;
      const std::string file = testing_support::asProductWritesIt(cfFile());
      if (testing_support::testingWindowsBuild() && !c.content) {
        // Windows cannot open a directory as a file, and words why by version and language.
        EXPECT_THAT(r.err, StartsWith("Configuration error: open " + file + ": ")) << extra;
      } else {
        // The exact comparison also rules out a message that quotes the file's content. For the
        // file cut off inside the token that matters, as expectNoToken looks for the whole token
        // and would miss half of it.
        EXPECT_EQ(r.err, replaceAll(c.err, "{CF}", file)) << extra;
      }
      expectNoToken(r);
    }
    // Removes a file as well as a directory, so that the next case can write its file at this
    // path.
    std::filesystem::remove_all(cfFile());
  }
  // No case got as far as the network: a session that could not be read is not used for a request.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(BrokenConfiguration, UnreadableCloudFoundryFile) {
  if (testing_support::testingWindowsBuild()) {
    GTEST_SKIP() << "needs POSIX modes, and a user other than the one Wine's prefix belongs to";
  }
  // Run by a user that is not root, which would read any file, in a home
  // of its own.
  ASSERT_TRUE(testing_support::giveToNobody(session.home().path()));
  ProcessOptions options;
  options.env = session.environment();
  options.limit = 30s;
  options.withoutRoot = true;
  // The plugin can use the session while it may read the file.
  auto readable = testing_support::runProcess({PluginSession::plugin(), "list"}, options);
  // Establishes that this user, home and environment work, so that the failure after the change of
  // mode can be put down to the mode alone.
  EXPECT_EQ(readable.status, 0) << readable.err;
  EXPECT_EQ(readable.out, indicator("list") + "OK\n\nNo deployments found\n");

  ::chmod(cfFile().c_str(), 0);
  auto r = testing_support::runProcess({PluginSession::plugin(), "list"}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Configuration error: open " + cfFile() + ": permission denied\n");
  expectNoToken(r);
}

// The commands use only the session, so the host's own file is never read:
// whatever it holds, they work, and it stays as it was.
TEST_F(BrokenConfiguration, HostFileThroughTheHost) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: a directory in its place
    bool unreadable = false;
  };
  const Case cases[] = {
      {"empty", ""},
      {"malformed", "{\"Locale\": "},
      {"fields of the wrong type", R"({"PluginRepos": "none", "Locale": 5, "HTTPTimeout": "1s", "ColorEnabled": true})"},
      {"unreadable", R"({"Locale": "fr_FR"})", true},
      {"a directory", std::nullopt},
  };
  const std::string corvala = testing_support::productPath("corvala");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) {
      session.home().write(".corvala/config.json", *c.content);
      if (c.unreadable) ::chmod(hostFile().c_str(), 0);
    } else {
      replaceByDirectory(hostFile());
    }
    ProcessOptions options;
    options.env = session.environment();
    options.limit = 30s;
    // Goes through the host's executable, with "sorvane" as the first argument, where most tests
    // start the plugin itself. The output must be the same as that of a direct run.
    auto r = testing_support::runProcess({corvala, "sorvane", "list"}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, indicator("list") + "OK\n\nNo deployments found\n");
    EXPECT_EQ(r.err, "");
    expectNoToken(r);
    // The unreadable case left the file with mode 0, so its permissions are restored before the
    // content is read back and compared.
    if (c.content) {
      ::chmod(hostFile().c_str(), 0600);
      std::stringstream after;
      after << std::ifstream(hostFile()).rdbuf();
      EXPECT_EQ(after.str(), *c.content);
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(hostFile()));
    }
    std::filesystem::remove_all(hostFile());
  }
}

// The plugin keeps nothing in its own store: whatever its file holds, the
// commands never read it and work, and it stays as it was (or absent).
TEST_F(BrokenConfiguration, PluginFileIsNeverRead) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: a directory in its place
    // Needed because missing content already stands for a directory: the first case has no content
    // either, but nothing at all is to be put in place.
    bool absent = false;
  };
  const Case cases[] = {
      {"absent", std::nullopt, true},
      {"malformed", "{\"k\": "},
      {"not an object", "[1]"},
      {"a directory", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole directory goes, not just the file, so that each case starts clean and the "absent"
    // case can tell whether the plugin created anything.
    std::filesystem::remove_all(session.home().path() / ".corvala");
    if (c.content) {
      session.home().write(".corvala/plugins/sorvane/config.json", *c.content);
    } else if (!c.absent) {
      replaceByDirectory(pluginFile());
    }
    auto r = session.run({"list"}, {}, 30s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, indicator("list") + "OK\n\nNo deployments found\n");
    EXPECT_EQ(r.err, "");
    if (c.content) {
      std::stringstream after;
      after << std::ifstream(pluginFile()).rdbuf();
      EXPECT_EQ(after.str(), *c.content);
    } else {
      // For "absent" both checks expect false: neither the file's path nor the directory above it
      // may have appeared. For "a directory" both expect true, as what was put there must still be
      // there.
      EXPECT_EQ(std::filesystem::is_directory(pluginFile()), !c.absent);
      EXPECT_EQ(std::filesystem::exists(session.home().path() / ".corvala"), !c.absent);
    }
  }
}

}  // namespace
