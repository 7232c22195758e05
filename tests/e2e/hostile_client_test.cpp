// Servers that misbehave on purpose against the service client, through the
// real plugin: labels that are dot segments, answers that echo the token
// across the 4 KiB an error quotes, deployment ids that a shell would run,
// endless redirects, a password in the endpoint and a token too short to be
// a credential.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "plugin_session.h"
#include "product.h"
#include "run_process.h"
#include "service/test_server.h"
#include "testing/temp_dir.h"

namespace {

using service::testing::LocalServer;
using testing::HasSubstr;
using testing::Not;
using testing_support::PluginSession;
using testing_support::ProcessResult;
using testing_support::TempDir;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string kSpace = PluginSession::spaceGuid();

std::string indicator(const std::string& command, const std::string& space = "development") {
  return "Performing sorvane-" + command + " command in org example-org / space " + space +
         " as jane.doe@example.com...\n";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Routes `handler` for every method the plugin sends.
void onEveryMethod(httplib::Server& s, const httplib::Server::Handler& handler) {
  s.Get(".*", handler);
  s.Put(".*", handler);
  s.Post(".*", handler);
  s.Delete(".*", handler);
}

// ---------------------------------------------------------------------------
// A label "." or "..": the path goes out as it was built. Removing the dot
// segments would name the whole collection ("update/./" is "update/"), or
// the space itself, which this server accepts.

TEST(DotLabels, ThePathGoesOutAsBuilt) {
  LocalServer server([](httplib::Server& s) {
    onEveryMethod(s, [](const httplib::Request& req, httplib::Response& res) {
      const std::string& target = req.target;
      if (target.find("/./") != std::string::npos || target.find("/../") != std::string::npos) {
        res.status = 404;
        res.set_content(R"({"message":"no deployment by that name"})", "application/json");
      } else if (req.method == "DELETE") {
        res.status = 204;
      } else {
        res.set_content("{}", "application/json");
      }
    });
  });
  PluginSession session(server.url());
  struct Case {
    std::vector<std::string> args;  // "{L}" for the label
    std::string method;
    std::string path;
  };
  const Case cases[] = {
      {{"show", "{L}"}, "GET", "/update/{L}/"},
      {{"delete", "{L}", "-f"}, "DELETE", "/update/{L}/?force=true"},
      {{"pause", "{L}"}, "PUT", "/update/{L}/action/pause/"},
      {{"check-status", "{L}"}, "GET", "/update/{L}/"},
  };
  const auto withLabel = [](std::string text, const std::string& label) {
    if (const size_t at = text.find("{L}"); at != std::string::npos) text.replace(at, 3, label);
    return text;
  };
  for (const std::string label : {".", ".."}) {
    for (const Case& c : cases) {
      std::vector<std::string> args;
      for (const auto& arg : c.args) args.push_back(withLabel(arg, label));
      SCOPED_TRACE(args.front() + " " + label);
      const size_t before = server.requests().size();
      const ProcessResult r = session.run(args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_THAT(r.out, HasSubstr("FAILED\nno deployment by that name\n"));
      EXPECT_THAT(r.out, Not(HasSubstr("OK\n")));
      const auto seen = server.requests();
      ASSERT_EQ(seen.size(), before + 1);
      EXPECT_EQ(seen.back().method, c.method);
      EXPECT_EQ(seen.back().path, "/v1/" + kSpace + withLabel(c.path, label));
    }
  }
}

// ---------------------------------------------------------------------------
// A failure page that echoes the token where the error's 4 KiB quote ends:
// no piece of the token comes out, whichever of its bytes the cut falls on.

// Whether `text` holds a piece of `token` of 16 bytes.
bool holdsTokenPiece(const std::string& text, const std::string& token) {
  constexpr size_t kPiece = 16;
  for (size_t at = 0; at + kPiece <= token.size(); ++at) {
    if (text.find(token.substr(at, kPiece)) != std::string::npos) return true;
  }
  return false;
}

TEST(EchoedToken, CutByTheErrorQuoteIsHiddenWhole) {
  constexpr size_t kQuoted = 4096;
  // /update/at-N/: an HTML page of status 502 whose byte N starts the
  // request's Authorization header ("bearer <token>").
  LocalServer server([](httplib::Server& s) {
    s.Get(R"(.*/update/at-(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
      const size_t offset = std::stoul(req.matches[1]);
      res.status = 502;
      res.set_content(std::string(offset, 'y') + req.get_header_value("Authorization") + "</p>", "text/html");
    });
  });
  PluginSession session(server.url());
  const std::string token = PluginSession::token();
  const std::string bearer = "bearer ";
  const std::string traceFile = session.home().str() + "/trace.log";
  ASSERT_GT(token.size(), 100u);
  // The cut before "bearer", inside it, just before the token, after its
  // first byte, in its middle, before its last byte, and just after it.
  const size_t tokenAt = kQuoted - bearer.size();
  const size_t offsets[] = {kQuoted,
                            kQuoted - 3,
                            tokenAt,
                            tokenAt - 1,
                            tokenAt - token.size() / 2,
                            tokenAt - token.size() + 1,
                            tokenAt - token.size()};
  for (const size_t offset : offsets) {
    SCOPED_TRACE("the secret starts at byte " + std::to_string(offset));
    const std::string label = "at-" + std::to_string(offset);
    const ProcessResult r = session.run({"show", label}, {{"CORVALA_TRACE", traceFile}});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(holdsTokenPiece(r.out, token)) << r.out;
    EXPECT_FALSE(holdsTokenPiece(r.err, token)) << r.err;
    // Where a byte of the token is quoted, the secret is hidden whole.
    const size_t ys = std::min(offset, kQuoted);
    const std::string quote = offset + bearer.size() < kQuoted
                                  ? std::string(ys, 'y') + "[PRIVATE DATA HIDDEN]"
                                  : std::string(ys, 'y') + bearer.substr(0, kQuoted - ys);
    EXPECT_THAT(r.out, HasSubstr("error code = 502, message = " + quote + "... (headers = "));
  }
  EXPECT_FALSE(holdsTokenPiece(readFile(traceFile), token));
}

// ---------------------------------------------------------------------------
// The traced curl line pasted into a shell runs curl and nothing else, with
// the URL as one word, whatever the service's deployment id holds.

// The words bash hands to curl when it runs `line`, with HOME set to `home`.
std::vector<std::string> curlWordsInBash(const std::string& line, const std::string& home) {
  testing_support::ProcessOptions options;
  options.env = {{"HOME", home}};
  const std::string script = "curl() { printf '%s\\0' \"$@\"; }\n" + line + "\nwait\n";
  const ProcessResult run = testing_support::runProcess({"/bin/bash", "-c", script}, options);
  std::vector<std::string> words;
  std::string_view rest = run.out;
  for (size_t end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return words;
}

TEST(TracedCurlLine, AHostileIdStaysOneWordOfTheUrl) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;  // of the traced lines, {ID} for the id
  };
  const Case cases[] = {
      {{"rollback", "web"}, {"/update/web/", "/update/{ID}/action/abort/", "/update/{ID}/"}},
      {{"advance", "web"}, {"/update/web/", "/update/{ID}/action/step/"}},
  };
  for (const std::string id : {"x&touch$IFS$HOME-PWNED&", "$HOME-PWNED", "a=b&c:d@e+f"}) {
    LocalServer server([id](httplib::Server& s) {
      const nlohmann::json deployment = {
          {"_id", id}, {"label", "web"}, {"current_phase", 1}, {"autotransition", false}};
      onEveryMethod(s, [deployment](const httplib::Request&, httplib::Response& res) {
        res.set_content(deployment.dump(), "application/json");
      });
    });
    PluginSession session(server.url());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args.front() + " of the id " + id);
      const std::string traceFile = session.home().str() + "/" + c.args.front() + ".log";
      const ProcessResult r = session.run(c.args, {{"CORVALA_TRACE", traceFile}});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      std::vector<std::string> curlLines;
      std::istringstream trace(readFile(traceFile));
      for (std::string line; std::getline(trace, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (line.starts_with("curl ")) curlLines.push_back(line);
      }
      ASSERT_EQ(curlLines.size(), c.paths.size());
      const TempDir shellDir;
      const std::string home = shellDir.str() + "/home";
      for (size_t i = 0; i < curlLines.size(); ++i) {
        std::string path = c.paths[i];
        if (const size_t at = path.find("{ID}"); at != std::string::npos) path.replace(at, 4, id);
        const std::vector<std::string> words = curlWordsInBash(curlLines[i], home);
        ASSERT_FALSE(words.empty()) << curlLines[i];
        EXPECT_EQ(words.back(), server.url() + "/v1/" + kSpace + path) << curlLines[i];
        EXPECT_EQ(words.front(), "-s");
      }
      EXPECT_FALSE(std::filesystem::exists(home + "-PWNED")) << "the shell ran more than curl";
      EXPECT_TRUE(std::filesystem::is_empty(shellDir.path()));
    }
  }
}

// ---------------------------------------------------------------------------
// A redirect loop: ten requests, then the client's error.

TEST(RedirectLoop, StopsAfterTenRequests) {
  std::atomic<int> count = 0;
  LocalServer server([&count](httplib::Server& s) {
    onEveryMethod(s, [&count](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop/" + std::to_string(++count));
    });
  });
  PluginSession session(server.url());
  struct Case {
    std::vector<std::string> args;
    std::string out;  // {URL} for the last Location, resolved
  };
  const Case cases[] = {
      {{"list"}, indicator("list") + "FAILED\nGET {URL}: stopped after 10 redirects\n"},
      {{"delete", "web", "-f"},
       indicator("delete") + "Deleting deployment web / space " + kSpace +
           "...\nFAILED\nDELETE {URL}: stopped after 10 redirects\n"},
  };
  for (const Case& c : cases) {
    for (const bool traced : {false, true}) {
      SCOPED_TRACE(c.args.front() + (traced ? " traced" : ""));
      count = 0;
      const size_t before = server.requests().size();
      const ProcessResult r = session.run(c.args, {{"CORVALA_TRACE", traced ? "true" : "false"}});
      EXPECT_EQ(r.status, 1);
      std::string out = c.out;
      out.replace(out.find("{URL}"), 5, server.url() + "/loop/10");
      EXPECT_EQ(r.out, out);
      EXPECT_EQ(server.requests().size(), before + 10);
      EXPECT_EQ(count.load(), 10);
    }
  }
}

// ---------------------------------------------------------------------------
// A password in the endpoint goes with the requests as before, and is shown
// as "***" wherever the endpoint or a URL is shown.

TEST(EndpointPassword, NeverShown) {
  LocalServer server([](httplib::Server& s) {
    s.Get(".*/update/html/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 502;
      res.set_content("<p>bad gateway</p>", "text/html");
    });
    s.Get(".*/update/loop/", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", req.path);
    });
    s.Get(".*/info/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"2","cloud_backends":["cf"]})", "application/json");
    });
  });
  const std::string authority = server.url().substr(std::string("http://").size());
  const std::string endpoint = "http://user:secret@" + authority;
  const std::string shown = "http://user:***@" + authority;
  PluginSession session(endpoint);
  struct Case {
    std::vector<std::string> args;
    Env env;
    int status;
    std::string out;  // a part of standard output
  };
  const Case cases[] = {
      {{"show", "html"}, {}, 1,
       "FAILED\nUnexpected response using service endpoint (" + shown +
           "), error code = 502, message = <p>bad gateway</p> (headers = "},
      {{"show", "loop"}, {}, 1,
       "FAILED\nGET " + shown + "/v1/" + kSpace + "/update/loop/: stopped after 10 redirects\n"},
      {{"service-info"}, {}, 0, "service endpoint: " + shown + "\n"},
      {{"list"}, {{"CV_SORVANE_ENDPOINT", "http://user:secret@127.0.0.1:1"}}, 1,
       "FAILED\nGET http://user:***@127.0.0.1:1/v1/" + kSpace + "/update/: Couldn't connect to server ("},
      {{"list"}, {{"CV_SORVANE_ENDPOINT", "ftp://user:secret@" + authority}}, 1,
       "Error getting service endpoint: Invalid URL: ftp://user:***@" + authority + "\n"},
      {{"list"}, {{"CV_SORVANE_ENDPOINT", endpoint + "/%zz"}}, 1,
       "Error getting service endpoint: parse " + shown + "/%zz: invalid URL escape \"%zz\"\n"},
      {{"list", "-service-endpoint", endpoint + "/%zz"}, {}, 1,
       "Error creating request: parse " + shown + "/%zz/v1/" + kSpace + "/update/: invalid URL escape \"%zz\"\n"},
  };
  const std::string traceFile = session.home().str() + "/trace.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    for (const std::string& trace : {std::string("true"), traceFile}) {
      Env env = c.env;
      env["CORVALA_TRACE"] = trace;
      const ProcessResult r = session.run(c.args, env);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      EXPECT_THAT(r.out, HasSubstr(c.out));
      EXPECT_THAT(r.out, Not(HasSubstr("secret")));
      EXPECT_THAT(r.err, Not(HasSubstr("secret")));
    }
  }
  const std::string written = readFile(traceFile);
  EXPECT_THAT(written, HasSubstr("curl -s -L -X GET "));
  // "*" is a shell's pattern: the URL is quoted.
  EXPECT_THAT(written, HasSubstr(" '" + shown + "/v1/info/'\n"));
  EXPECT_THAT(written, Not(HasSubstr("secret")));

  // The requests carry the session's token as before.
  ASSERT_FALSE(server.requests().empty());
  for (const auto& seen : server.requests()) {
    EXPECT_EQ(seen.get("Authorization"), "bearer " + PluginSession::token());
  }
}

// ---------------------------------------------------------------------------
// A token of one letter hides nothing: the output keeps its every "e".

TEST(ShortToken, LeavesTheOutputAsItIs) {
  LocalServer server([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.path.ends_with("/info/") ? R"({"version":"e-release","cloud_backends":["cf"]})" : "{}",
                      "application/json");
    });
  });
  PluginSession session(server.url());
  const std::string config = session.home().str() + "/.cf/config.json";
  nlohmann::json loggedIn = nlohmann::json::parse(readFile(config));
  loggedIn["AccessToken"] = "bearer e";
  session.home().write(".cf/config.json", loggedIn.dump(2));

  const ProcessResult list = session.run({"list"});
  EXPECT_EQ(list.status, 0);
  // The user's name comes from a real token; this one names nobody.
  EXPECT_EQ(list.out, "Performing sorvane-list command in org example-org / space development as ...\n"
                      "OK\n\nNo deployments found\n");
  const ProcessResult info = session.run({"service-info"}, {{"CORVALA_TRACE", "true"}});
  EXPECT_EQ(info.status, 0);
  EXPECT_THAT(info.out, HasSubstr("server version: e-release\n"));
  EXPECT_THAT(info.err, HasSubstr("Authorization: [PRIVATE DATA HIDDEN]"));
  EXPECT_THAT(info.err, HasSubstr("Accept: application/json"));
  EXPECT_EQ(server.requests().back().get("Authorization"), "bearer e");
}

}  // namespace
