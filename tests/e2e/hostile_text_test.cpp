// A service that answers with text meant to drive the user's terminal, or
// that echoes the user's access token back: through the real plugin, no
// such text reaches the terminal as it came, and the token is hidden in
// every output, the trace file included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "plugin_session.h"
#include "service/test_server.h"

namespace {

using service::testing::LocalServer;
using testing::HasSubstr;
using testing::Not;
using testing_support::PluginSession;
using testing_support::ProcessResult;

// A clipboard write, a link, a window title, a cleared screen, a line
// overprinted with a fake "OK", a C1 control sequence introducer and a
// right-to-left override.
const std::string kHostile =
    "\x1b]52;c;SGVsbG8=\x07\x1b]8;;http://evil.example/\x1b\\link\x1b]0;title\x07\x1b[2J\r\x1b[2KOK"
    "\xc2\x9b"
    "31m\xe2\x80\xae"
    "txt";
const std::string kHostileShown =
    R"(\x1b]52;c;SGVsbG8=\a\x1b]8;;http://evil.example/\x1b\link\x1b]0;title\a\x1b[2J\r\x1b[2KOK\u009b31m\u202etxt)";

// The raw forms that must never reach a terminal. The trace's dumps end
// their lines in "\r\n" of their own.
void expectNothingThatDrivesATerminal(std::string text, const std::string& where) {
  // Removes the CR of each CR LF pair and searches on from the LF that moved into its place. A CR
  // without an LF behind it stays and is caught below: "a\r\r\n" becomes "a\r\n" in one pass, and
  // the remaining CR fails the check.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  // The last two are sought as whole UTF-8 sequences, since a byte such as 0x9b alone may also be
  // part of a harmless character.
  for (const std::string raw : {"\x1b", "\r", "\x07", "\xc2\x9b", "\xe2\x80\xae"}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << where << " holds " << testing::PrintToString(raw) << ":\n"
                                                 << text;
  }
}

// Hostile text goes into every free-text field, so a command that prints one of them unescaped is
// caught. The prefix "d-" tells the id from the other values in the output, and the harmless
// second route shows that only the hostile one is changed.
nlohmann::json hostileDeployment() {
  // The JSON library reads a braced list as an object when each element is a pair that starts with
  // a string, so "backends" becomes an object with the key "type" while "routes" stays an array.
  return {{"_id", "d-" + kHostile},
          {"label", kHostile},
          {"description", kHostile},
          {"space", kHostile},
          {"current_phase", 1},
          {"status", kHostile},
          {"autotransition", false},
          {"algorithm", kHostile},
          {"routes", {kHostile, "web.example.com"}},
          {"backends", {{"type", kHostile}}},
          {"group_A", {{"label", kHostile}, {"current_size", 2}}},
          {"group_B", {{"label", kHostile}, {"current_size", 0}}},
          {"phases", nlohmann::json::array()},
          {"status_messages", {kHostile}}};
}

// Answers every GET with the body and status of the path's entry.
class HostileService : public ::testing::Test {
 protected:
  // The tests fill this by position, as in {502, body, "text/html"}, so the order of the fields
  // matters. Whatever is left out keeps its default: a JSON answer with status 200 and no echo.
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Whether the answer carries the request's Authorization back, in the
    // body where "ECHO" stands and in a header.
    bool echo = false;
  };

  // The server is already running when a test body calls this, so the map is changed under the
  // lock that the request handler takes too. A second answer for the same path end replaces the
  // first.
  void answer(const std::string& pathEnd, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[pathEnd] = std::move(a);
  }

  ProcessResult run(const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env = {}) {
    return session.run(args, env);
  }

  // The mutex and the map are declared before the server because its handler uses both. Members
  // are destroyed in reverse order, so they outlive the server.
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  LocalServer server{[this](httplib::Server& s) {
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The first match in the map's sorted order wins, not the longest. That is enough here
      // because the registered ends do not overlap: a path ending in "/update/x/" does not end in
      // "/update/".
      for (const auto& [end, a] : answers_) {
        if (!req.path.ends_with(end)) continue;
        std::string body = a.body;
        const std::string authorization = req.get_header_value("Authorization");
        if (a.echo) {
          // The search resumes at the start of the inserted value, so the loop relies on the
          // Authorization value not containing "ECHO" itself.
          for (size_t at = body.find("ECHO"); at != std::string::npos; at = body.find("ECHO", at)) {
            body.replace(at, 4, authorization);
          }
          res.set_header("X-Echo", authorization);
        }
        res.status = a.status;
        res.set_content(body, a.contentType);
        return;
      }
      // Reached only when no entry matched, since a match returns from inside the loop.
      res.status = 404;
    });
  }};
  // Declared after the server because its initialiser needs the server's URL.
  PluginSession session{server.url()};
};

TEST_F(HostileService, ServiceTextIsShownEscapedWhereverItIsPrinted) {
  const nlohmann::json deployment = hostileDeployment();
  answer("/update/" + std::string("x/"), {200, deployment.dump()});
  answer("/update/", {200, nlohmann::json{{"d-1", deployment}}.dump()});
  answer("/info/", {200, nlohmann::json{{"version", kHostile},
                                         {"update_gui_url", kHostile},
                                         {"cloud_backends", {kHostile}}}.dump()});
  answer("/update/refused/", {403, nlohmann::json{{"message", kHostile}}.dump()});
  answer("/update/html/", {502, "<html>" + kHostile + "</html>", "text/html"});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> shown;  // lines or pieces of them
  };
  // check-status has no expected text, so that case relies on the checks for raw control
  // characters. The two failing cases cover both error forms: a JSON message printed alone, and a
  // page embedded in a longer message.
  const Case cases[] = {
      {{"show", "x"},
       0,
       {"label: " + kHostileShown + "\n", "description: " + kHostileShown + "\n", "space: " + kHostileShown + "\n",
        "routes: " + kHostileShown + ",web.example.com\n", "start group: " + kHostileShown + " ",
        "algorithm: " + kHostileShown + "\n", "deployment id: d-" + kHostileShown + "\n",
        "status messages:\n" + kHostileShown + "\n"}},
      {{"list", "-a"}, 0, {kHostileShown, "d-" + kHostileShown}},
      {{"list", "-q"}, 0, {"d-" + kHostileShown + "\n"}},
      {{"check-status", "x"}, 0, {}},
      {{"service-info"},
       0,
       {"server version: " + kHostileShown + "\n", "UI endpoint: " + kHostileShown + "\n",
        "   " + kHostileShown + "\n"}},
      {{"show", "refused"}, 1, {"FAILED\n" + kHostileShown + "\n"}},
      {{"show", "html"}, 1, {"message = <html>" + kHostileShown + "</html> (headers = "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    // Each command runs again with -v, and standard output must hold the same pieces both times.
    for (const bool verbose : {false, true}) {
      auto args = c.args;
      if (verbose) args.push_back("-v");
      const ProcessResult r = run(args);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      expectNothingThatDrivesATerminal(r.out, "standard output");
      expectNothingThatDrivesATerminal(r.err, "standard error");
      for (const auto& piece : c.shown) EXPECT_THAT(r.out, HasSubstr(piece));
      // Shows that the trace really went to standard error; without it, the check of that stream
      // could pass on empty output.
      if (verbose) {
        EXPECT_THAT(r.err, HasSubstr("RESPONSE"));
      }
    }
  }
}

// Escaping belongs to the terminal only: the same answer must appear escaped on standard output
// and byte for byte in the file that CORVALA_TRACE names.
TEST_F(HostileService, TheTraceFileKeepsTheAnswerAsReceived) {
  answer("/update/html/", {502, "<html>" + kHostile + "</html>", "text/html"});
  const std::string traceFile = session.home().str() + "/trace.log";
  const ProcessResult r = run({"show", "html"}, {{"CORVALA_TRACE", traceFile}});
  EXPECT_EQ(r.status, 1);
  expectNothingThatDrivesATerminal(r.out, "standard output");
  std::ifstream in(traceFile);
  std::stringstream trace;
  trace << in.rdbuf();
  EXPECT_THAT(trace.str(), HasSubstr("<html>" + kHostile + "</html>"));
}

TEST_F(HostileService, AnEchoedTokenIsHiddenInEveryOutput) {
  const std::string token = PluginSession::token();
  answer("/update/refused/", {403, R"({"message":"you sent ECHO"})", "application/json", true});
  answer("/update/html/", {500, "<p>you sent ECHO</p>", "text/html", true});
  answer("/update/x/", {200, nlohmann::json{{"_id", "d-1"}, {"label", "ECHO"}, {"status_messages", {"ECHO"}}}.dump(),
                        "application/json", true});
  answer("/info/", {200, R"({"version":"ECHO","cloud_backends":["ECHO"]})", "application/json", true});
  const std::string traceFile = session.home().str() + "/trace.log";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shown;
  };
  // "html" appears twice because the error message quotes both the body and the response headers,
  // and the token comes back in each.
  const Case cases[] = {
      {{"show", "refused"}, 1, "FAILED\nyou sent [PRIVATE DATA HIDDEN]\n"},
      {{"show", "html"}, 1, "message = <p>you sent [PRIVATE DATA HIDDEN]</p> (headers = "},
      {{"show", "html"}, 1, "X-Echo: [PRIVATE DATA HIDDEN]"},
      {{"show", "x"}, 0, "label: [PRIVATE DATA HIDDEN]\n"},
      {{"service-info"}, 0, "server version: [PRIVATE DATA HIDDEN]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The three settings are no trace, a trace on standard error and a trace in a file. The token
    // must stay hidden on both streams under each of them.
    for (const auto& trace : std::vector<std::optional<std::string>>{std::nullopt, "true", traceFile}) {
      const ProcessResult r = run(c.args, {{"CORVALA_TRACE", trace}});
      EXPECT_EQ(r.status, c.status);
      EXPECT_THAT(r.out, HasSubstr(c.shown));
      EXPECT_THAT(r.out, Not(HasSubstr(token)));
      EXPECT_THAT(r.err, Not(HasSubstr(token)));
    }
  }
  std::ifstream in(traceFile);
  std::stringstream written;
  written << in.rdbuf();
  // Every answer in this test sets X-Echo, so this holds whichever run wrote the file. It also
  // proves that the file has content, which gives the check for the token below its meaning.
  EXPECT_THAT(written.str(), HasSubstr("X-Echo: [PRIVATE DATA HIDDEN]"));
  EXPECT_THAT(written.str(), Not(HasSubstr(token)));
}

}  // namespace
