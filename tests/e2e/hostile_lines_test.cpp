// Text from the service, the Cloud Foundry configuration or the access
// token that holds line feeds and tabs: through the real plugin, where
// such a text sits inside a line (a table cell, a labelled value, a status,
// a name) it cannot start a line of its own, so no row or status line can
// be forged; the errors the service writes keep their lines.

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
using testing_support::PluginSession;
using testing_support::ProcessResult;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Nothing the service sent begins a line, and no tab is written as it is.
void expectNoForgedLine(const ProcessResult& r) {
  for (const std::string& line : linesOf(r.out)) EXPECT_FALSE(line.starts_with("FORGED")) << r.out;
  EXPECT_EQ(r.out.find('\t'), std::string::npos) << r.out;
}

nlohmann::json phases() {
  return {{{"id", 0}}, {{"id", 1}, {"start_time", "2020-01-01T00:00:00Z"}, {"desired_duration", 300}}};
}

nlohmann::json forgingDeployment() {
  return {{"_id", "d-1\nFORGED id"},
          {"label", "web\nFORGED label"},
          {"description", "one\ttwo\nFORGED description"},
          {"space", "dev\nFORGED space"},
          {"status", "IN_PROGRESS\nFORGED status"},
          {"current_phase", 1},
          {"autotransition", true},
          {"algorithm", "rb\nFORGED algorithm"},
          {"routes", {"r1\nFORGED route", "r2"}},
          {"backends", {{"type", "CF\tX"}}},
          {"group_A", {{"label", "app\tblue\nFORGED group"}, {"current_size", 2}}},
          {"group_B", {{"label", "app-green"}, {"current_size", 1}}},
          {"phases", phases()},
          {"status_messages", {"first\nFORGED message", "tab\there"}}};
}

// Answers each request with the entry of the longest path end it matches.
class LineForgingService : public ::testing::Test {
 protected:
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
  };

  void answer(const std::string& method, const std::string& pathEnd, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[method + " " + pathEnd] = std::move(a);
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const Answer* found = nullptr;
    size_t longest = 0;
    for (const auto& [key, a] : answers_) {
      const std::string method = key.substr(0, key.find(' '));
      const std::string end = key.substr(key.find(' ') + 1);
      if (method == req.method && req.path.ends_with(end) && end.size() >= longest) {
        found = &a;
        longest = end.size();
      }
    }
    if (found == nullptr) {
      res.status = 404;
      return;
    }
    res.status = found->status;
    res.set_content(found->body, found->contentType);
  }

  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  LocalServer server{[this](httplib::Server& s) {
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
  }};
  PluginSession session{server.url()};
};

TEST_F(LineForgingService, ATableRowStaysOneRow) {
  nlohmann::json second = forgingDeployment();
  second["_id"] = "d-2\tx";
  second["label"] = "second";
  answer("GET", "/update/", {200, nlohmann::json{{"k1", forgingDeployment()}, {"k2", second}}.dump()});
  const ProcessResult r = session.run({"list"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expectNoForgedLine(r);
  const auto lines = linesOf(r.out);
  // The indicator, OK, an empty line, the header and the two rows.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  // Every cell in its column: the widest cell of each is the first row's.
  EXPECT_THAT(lines[4], testing::StartsWith(R"(web\nFORGED label   d-1\nFORGED id   in_progress\nforged status   )"
                                            R"(app\tblue\nFORGED group cf\tx (2)   app-green cf\tx (1)   )"));
  EXPECT_THAT(lines[4], testing::EndsWith(R"(   r1\nFORGED route,r2   )"));
  EXPECT_THAT(lines[5], testing::StartsWith("second" + std::string(11 + 3, ' ') + R"(d-2\tx)" +
                                            std::string(8 + 3, ' ') + "in_progress"));

  const ProcessResult quiet = session.run({"list", "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "d-1\\nFORGED id\nd-2\\tx\n");
}

TEST_F(LineForgingService, LabelledValuesAndStatusesStayOnTheirLines) {
  const std::string deployment = forgingDeployment().dump();
  answer("GET", "/update/x/", {200, deployment});
  answer("POST", "/update/", {201, deployment});
  answer("GET", "/info/", {200, nlohmann::json{{"version", "1.0\nFORGED version"},
                                                {"update_gui_url", "https://ui\tx"},
                                                {"cloud_backends", {"cf\nFORGED backend"}}}.dump()});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> shown;  // whole lines, or from the start of one
  };
  const Case cases[] = {
      {{"show", "x"},
       0,
       {"\nlabel: web\\nFORGED label\n", "\ndescription: one\\ttwo\\nFORGED description\n",
        "\nspace: dev\\nFORGED space\n", "\nroutes: r1\\nFORGED route,r2\n",
        "\nstart group: app\\tblue\\nFORGED group cf\\tx (2)\n", "\nalgorithm: rb\\nFORGED algorithm\n",
        "\ndeployment id: d-1\\nFORGED id\n", "\nstatus: in_progress\\nforged status\n",
        "\nstatus messages:\nfirst\\nFORGED message\ntab\\there\n"}},
      {{"create", "app-blue", "app-green"}, 0, {"\nlabel: web\\nFORGED label\n", "\nCreated deployment\n"}},
      {{"create", "app-blue", "app-green", "-q"}, 0, {"d-1\\nFORGED id\n"}},
      {{"check-status", "x"}, 0, {"\nin_progress\\nforged status\n"}},
      {{"check-status", "x", "--status", "completed"}, 1, {"\nFAILED: in_progress\\nforged status\n"}},
      {{"check-phase", "x", "--phase", "final", "--wait", "1s"},
       1,
       {"\nWaiting 1s for deployment (d-1\\nFORGED id) to transition from current phase (Rampup) to phase (Final)\n",
        "\nError waiting for deployment (d-1\\nFORGED id) in phase (Rampup) to reach phase (Final), timeout of 1s "
        "reached\n"}},
      {{"service-info"},
       0,
       {"\nserver version: 1.0\\nFORGED version\n", "\nUI endpoint: https://ui\\tx\n",
        "\nbackends:\n   cf\\nFORGED backend\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = session.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    expectNoForgedLine(r);
    for (const auto& piece : c.shown) EXPECT_THAT("\n" + r.out, HasSubstr(piece));
  }
}

// The service's own error message is the whole error, and may run over
// several lines, as may a page that is no error record; the plugin's hint
// after a refused token stays a line of its own.
TEST_F(LineForgingService, ErrorsTheServiceWritesKeepTheirLines) {
  answer("GET", "/update/refused/", {403, R"({"message":"not allowed\nask the owner"})"});
  answer("GET", "/update/expired/", {401, R"({"message":"token expired\ttoday"})"});
  answer("GET", "/update/html/", {502, "<html>\n<p>bad gateway</p>\n</html>", "text/html"});
  struct Case {
    std::string labelOrId;
    std::string shown;
  };
  const Case cases[] = {
      {"refused", "FAILED\nnot allowed\nask the owner\n"},
      {"expired", "FAILED\ntoken expired\ttoday\nMay need to perform 'cf login'\n"},
      {"html", "message = <html>\n<p>bad gateway</p>\n</html> (headers = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labelOrId);
    const ProcessResult r = session.run({"show", c.labelOrId});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.shown));
  }
}

std::string base64Url(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    pending += 8;
    while (pending >= 6) {
      pending -= 6;
      out += kDigits[(bits >> pending) & 0x3F];
    }
  }
  if (pending > 0) out += kDigits[(bits << (6 - pending)) & 0x3F];
  return out;
}

// The organisation and space come from config.json, the user from the
// access token: none of them drives the terminal or starts a line.
TEST_F(LineForgingService, TheCommandIndicatorShowsTheSessionsNamesEscaped) {
  const std::string configFile = session.home().str() + "/.cf/config.json";
  nlohmann::json config;
  {
    std::ifstream in(configFile);
    in >> config;
  }
  const std::string payload = nlohmann::json{{"user_name", "ann\x1b]0;title\x07\nFORGED user"}}.dump();
  config["AccessToken"] = "bearer " + base64Url(R"({"alg":"none"})") + "." + base64Url(payload) + ".c2ln";
  config["OrganizationFields"]["Name"] = "org\x1b[2J\nFORGED org";
  config["SpaceFields"]["Name"] = "dev\tspace\nFORGED space";
  session.home().write(".cf/config.json", config.dump(2));
  answer("GET", "/update/", {200, "{}"});
  for (const std::string color : {"false", "true"}) {
    SCOPED_TRACE("CORVALA_COLOR=" + color);
    const ProcessResult r = session.run({"list"}, {{"CORVALA_COLOR", color}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expectNoForgedLine(r);
    const std::string org = R"(org\x1b[2J\nFORGED org)";
    const std::string space = R"(dev\tspace\nFORGED space)";
    const std::string user = R"(ann\x1b]0;title\a\nFORGED user)";
    auto named = [&](const std::string& name) {
      return color == "true" ? "\x1b[1;36m" + name + "\x1b[0m" : name;
    };
    EXPECT_EQ(linesOf(r.out).at(0), "Performing sorvane-list command in org " + named(org) + " / space " +
                                        named(space) + " as " + named(user) + "...");
  }
}

}  // namespace
