// sorvane-sim as a process under misuse: a stop asked for while an answer
// is held back, settings and fault rules past their bounds, a flood of
// header lines, and a long seeded list.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "plugin_session.h"
#include "run_process.h"
#include "service/client.h"
#include "sim_process.h"

namespace {

using testing_support::PluginSession;
using testing_support::SimProcess;

// Reads to the end of the stream and never asks for the size, which /proc reports as zero. A file
// that cannot be opened, such as that of a process that has just gone, gives an empty string, and
// the helpers below count on that.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process whose command line holds `tag`: the test gives each
// simulator a tag of its own as the version it reports.
std::optional<pid_t> pidWithArgument(const std::string& tag) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // The arguments in cmdline are separated by NUL bytes, which a search in a std::string passes
    // over. The first match wins, so the tag must belong to one process only.
    if (readWhole(entry.path() / "cmdline").find(tag) != std::string::npos) return std::stoi(name);
  }
  return std::nullopt;
}

// Whether the process has ended (a zombie until it is waited for, or gone).
bool ended(pid_t pid) {
  const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
  // The line reads like "42 (name) S 1 ...", and the name may itself hold spaces and parentheses.
  // Only the last ") " surely ends it, and the state letter stands two characters further on.
  const auto close = stat.rfind(") ");
  return close == std::string::npos || stat[close + 2] == 'Z';
}

// The most memory the process has held at once, in KiB.
long peakKiB(pid_t pid) {
  std::istringstream status(readWhole("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The line looks like "VmHWM:   5120 kB": six characters are the name, and stol skips the
    // blanks and stops at the unit. Without such a line the result is -1.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Connects to the loopback address and hands the descriptor to the caller, who closes it. Every
// failure gives -1 and leaves nothing open.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // One send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL turns a
    // connection closed by the other side into an error, where SIGPIPE would end the whole test
    // program.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads the list's answer without building it in memory: the number of
// its members, and the key and label of the last one.
struct ListReading : nlohmann::json_sax<nlohmann::json> {
  size_t members = 0;
  std::string lastKey;
  std::string lastLabel;
  // Objects and arrays open at the moment: 1 inside the list itself, 2 inside one of its members.
  int depth = 0;
  // Set by a member's "label" key and cleared by whatever value follows, so it holds for exactly
  // one value.
  bool labelNext = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    if (labelNext) lastLabel = text;
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool key(string_t& text) override {
    if (depth == 1) {
      ++members;
      lastKey = text;
    }
    // In {"k":{"label":"x","g":{"label":"y"}}} the key k is met at depth 1 and counted, and the
    // first label at depth 2 is kept. The second is at depth 3 and ignored, so lastLabel stays
    // "x".
    labelNext = depth == 2 && text == "label";
    return true;
  }
  // Returning false makes sax_parse return false, so a broken answer fails the test's assertion.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    labelNext = false;
    return true;
  }
  bool enter() {
    labelNext = false;
    ++depth;
    return true;
  }
  bool leave() {
    --depth;
    return true;
  }
};

class SimulatorMisuse : public ::testing::Test {
 protected:
  std::unique_ptr<SimProcess> sim;
  pid_t pid = -1;

  // Starts the simulator with the test's token and a tag to find it by.
  void start(std::vector<std::string> args, const std::string& tag) {
    args.push_back("--token=" + PluginSession::token());
    args.push_back("--version=" + tag);
    std::string error;
    sim = SimProcess::start(args, &error);
    // A fatal assertion leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(sim) << error;
    const auto found = pidWithArgument("--version=" + tag);
    ASSERT_TRUE(found) << tag;
    pid = *found;
  }

  // The test program's own process id keeps runs at the same time from finding each other's
  // simulators.
  std::string tag(const std::string& what) const {
    return "misuse-" + what + "-" + std::to_string(::getpid());
  }

  // Gives -1 when no request could be built or no answer came, which no HTTP status can be
  // mistaken for.
  int status(const std::string& method, const std::string& path, std::optional<std::string> body = {}) {
    auto request = service::NewRequest(method, sim->endpoint() + path, body);
    if (!request) return -1;
    request->header.Set("Authorization", "bearer " + PluginSession::token());
    auto response = service::Do(*request);
    return response ? response->statusCode : -1;
  }

  // The status is not looked at: a refusal's body is returned too, and a failed request gives an
  // empty string.
  std::string body(const std::string& path) {
    auto request = service::NewRequest("GET", sim->endpoint() + path, {});
    if (!request) return "";
    request->header.Set("Authorization", "bearer " + PluginSession::token());
    auto response = service::Do(*request);
    return response ? response->body.str() : "";
  }
};

// A delay of up to ten minutes held the stop as long.
TEST_F(SimulatorMisuse, StopsWithinASecondOfASignalWhileAnAnswerIsHeldBack) {
  for (const int signal : {SIGTERM, SIGINT}) {
    testing_support::TempDir dir;
    // 600000 ms is the largest delay the rules accept, so a stop that waited for the answer would
    // take ten minutes.
    const auto faults = dir.write("faults.json", R"({"path":"/info/","delay_ms":600000})");
    ASSERT_NO_FATAL_FAILURE(start({"--faults=" + faults}, tag("signal-" + std::to_string(signal))));
    const int held = connectTo(sim->port());
    ASSERT_GE(held, 0);
    // Written to a bare socket because a client call would block until the answer came. Nothing
    // reads from this connection, and it stays open until the simulator has stopped.
    ASSERT_TRUE(sendAll(held, "GET /v1/info/ HTTP/1.1\r\nHost: sim\r\nAuthorization: bearer " +
                                  PluginSession::token() + "\r\n\r\n"));
    // Held back once it counts among the requests not logged yet.
    std::string unlogged;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (unlogged != R"({"unlogged":1})" && std::chrono::steady_clock::now() < deadline) {
      unlogged = body("/admin/requests/");
    }
    ASSERT_EQ(unlogged, R"({"unlogged":1})") << signal;

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, signal), 0);
    // The ten seconds only keep a simulator that never stops from hanging the test; the bound that
    // counts is the one second below.
    while (!ended(pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1))
        << "signal " << signal << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
    // Status 0 shows that the signal led to an orderly end and did not kill the process.
    EXPECT_EQ(sim->stop(), 0) << signal;
    EXPECT_NE(sim->log().find("sorvane-sim: stopped"), std::string::npos) << sim->log();
    ::close(held);
  }
}

TEST_F(SimulatorMisuse, RefusesSettingsAndFaultRulesPastTheirBounds) {
  testing_support::TempDir dir;
  const std::string simulator = std::string(SORVANE_BIN_DIR) + "/sorvane-sim";
  // NaN compares false with both ends of a range, so it is tried apart from the values that are
  // too large. A rule in an array is named by its place, counted from 1, and a single object has
  // no number.
  const struct {
    std::string arg;
    std::string says;
  } cases[] = {
      {"--time-scale=1e300", R"(invalid value "1e300" for --time-scale (0.000001 to 1000000))"},
      {"--time-scale=1e-300", R"(invalid value "1e-300" for --time-scale (0.000001 to 1000000))"},
      {"--abort-seconds=1e300", R"(invalid value "1e300" for --abort-seconds (0 to 86400))"},
      {"--abort-seconds=nan", R"(invalid value "nan" for --abort-seconds (0 to 86400))"},
      {"--faults=" + dir.write("status.json", R"([{"status":503},{"status":-5}])"),
       "status.json: rule 2: status -5 is not between 200 and 599"},
      {"--faults=" + dir.write("informational.json", R"({"status":100})"),
       "informational.json: status 100 is not between 200 and 599"},
      {"--faults=" + dir.write("delay.json", R"({"delay_ms":2147483647})"),
       "delay.json: delay_ms 2147483647 is not between 0 and 600000"},
  };
  for (const auto& c : cases) {
    testing_support::ProcessOptions options;
    // A simulator that accepted the setting would go on serving, so the limit ends that run and
    // the status check fails.
    options.limit = std::chrono::seconds(10);
    auto r = testing_support::runProcess({simulator, "--port=0", c.arg}, options);
    EXPECT_EQ(r.status, 2) << c.arg << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with("sorvane-sim: ")) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  // The same bounds at run time.
  ASSERT_NO_FATAL_FAILURE(start({}, tag("bounds")));
  // Each value lies one step outside its range: 599 is the highest status, and the delay runs from
  // 0 to 600000.
  for (const char* rule : {R"({"status":600})", R"({"delay_ms":600001})", R"({"delay_ms":-1})"}) {
    EXPECT_EQ(status("POST", "/admin/faults/", std::string(rule)), 400) << rule;
  }
  // A refused rule must leave nothing behind.
  EXPECT_EQ(body("/admin/faults/"), "[]");
}

// 200 MB of header lines made the simulator hold 408 MB.
TEST_F(SimulatorMisuse, AHeaderFloodIsRefusedWithoutBeingHeld) {
  ASSERT_NO_FATAL_FAILURE(start({"--quiet"}, tag("flood")));
  // The peak never falls, so it is read before the flood, and the difference is what the flood
  // added.
  const long before = peakKiB(pid);
  ASSERT_GT(before, 0);
  const int fd = connectTo(sim->port());
  ASSERT_GE(fd, 0);
  // 8 + 8000 + 2 bytes make 8010 a line, so 200 MiB takes 26,182 lines if the simulator reads them
  // all.
  const std::string line = "X-Fill: " + std::string(8000, 'a') + "\r\n";
  // Sending has its own thread so that the answer can be read while the flood still runs. In one
  // thread, a full socket buffer could block the send before the answer was read.
  std::thread flood([fd, &line] {
    bool sending = sendAll(fd, "GET /v1/info/ HTTP/1.1\r\nHost: sim\r\n");
    for (size_t sent = 0; sending && sent < (size_t{200} << 20); sent += line.size()) sending = sendAll(fd, line);
    ::shutdown(fd, SHUT_WR);
  });
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  // The thread uses the descriptor and the line, so it must end before the one is closed and the
  // other goes out of scope.
  flood.join();
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n")) << answer;
  const long after = peakKiB(pid);
  // Both figures are in KiB, so the growth allowed is 32 MiB, less than a sixth of what is
  // offered.
  EXPECT_LT(after - before, 32 * 1024) << before << " KiB before, " << after << " KiB after";
  // And serves on.
  EXPECT_EQ(status("GET", "/v1/info/"), 200);
}

// Seeding grew faster than the square of the count: 40,000 took 50 s.
TEST_F(SimulatorMisuse, SeedsAHundredThousandDeploymentsQuickly) {
  // The time covers the start of the process and the search for its id as well as the seeding.
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(start({"--seed=100000", "--seed-space=" + PluginSession::spaceGuid(), "--quiet"}, tag("seed")));
  const auto ready = std::chrono::steady_clock::now() - begun;
  // Generous for a loaded machine or a build without optimization.
  EXPECT_LT(ready, std::chrono::seconds(30))
      << std::chrono::duration_cast<std::chrono::milliseconds>(ready).count() << " ms";
  const std::string list = body("/v1/" + PluginSession::spaceGuid() + "/update/");
  ListReading reading;
  ASSERT_TRUE(nlohmann::json::sax_parse(list, &reading)) << list.substr(0, 200);
  EXPECT_EQ(reading.members, 100000u);
  // The last key and label in the answer must be those of the last deployment seeded, so the list
  // keeps the order of seeding at its end.
  EXPECT_EQ(reading.lastKey, "5e1a0000-0000-4000-8000-000000299998");
  EXPECT_EQ(reading.lastLabel, "seed-100000");
}

}  // namespace
