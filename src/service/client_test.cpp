/*
 * Runs Do against servers on the loopback interface and checks both ends of each exchange: what
 * the caller gets back and what the server saw. LocalServer routes requests through httplib
 * handlers and logs them; RawServer replies with the exact bytes it was given and hands back the
 * raw request, for tests about framing, header order or broken bodies. The redirect tests share a
 * fixture of two servers that point at each other. The body tests set the size limit or plug in a
 * recording BodyReader, and the TLS tests steer trust through the environment.
 */
#include "service/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "service/test_server.h"
#include "testing/scoped_env.h"

namespace service {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::LocalServer;
using testing::RawServer;
using testing::SeenRequest;
using testing_support::ScopedEnv;

// Builds a request through NewRequest and reports its error text when that fails. The check is an
// EXPECT because gtest's fatal ASSERT macros work only in functions that return void.
Request request(std::string method, std::string url, std::optional<std::string> body = std::nullopt) {
  auto made = NewRequest(method, url, std::move(body));
  EXPECT_TRUE(made) << made.error().text();
  return *made;
}

TEST(Do, ReadsStatusHeadersAndBody) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/v1/info/", [](const httplib::Request&, httplib::Response& res) {
      // httplib keeps both values, so two header lines go out. Reception adds each line as it
      // comes, and Values gives them back in arrival order under a differently cased name.
      res.set_header("x-request-id", "one");
      res.set_header("x-request-id", "two");
      res.set_content(R"({"version":"1"})", "application/json");
    });
  });
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  // The status line is split at its first space: "HTTP/1.1" becomes proto, the rest "200 OK"
  // becomes status, and the first three characters of that are parsed into statusCode.
  EXPECT_EQ(response->status, "200 OK");
  EXPECT_EQ(response->proto, "HTTP/1.1");
  EXPECT_EQ(response->body, R"({"version":"1"})");
  EXPECT_EQ(response->header.Get("Content-Type"), "application/json");
  EXPECT_EQ(response->header.Values("X-Request-Id"), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(response->bodyError);
}

// sendOne judges the transfer, not the status code, so a 404 that arrived whole comes back as a
// Response. Callers have to look at statusCode themselves.
TEST(Do, ErrorStatusIsAResponseNotAFailure) {
  LocalServer server([](httplib::Server& s) {
    s.Delete("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Delete("/done", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  });
  auto missing = Do(request("DELETE", server.url() + "/gone"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->statusCode, 404);
  auto done = Do(request("DELETE", server.url() + "/done?force=true"));
  ASSERT_TRUE(done);
  // With no body to deliver, takeBody never runs and body keeps its initial empty value.
  EXPECT_EQ(done->statusCode, 204);
  EXPECT_EQ(done->body, "");
  EXPECT_EQ(server.requests().back().path, "/done?force=true");
}

// The order of headers and the absence of extra ones can be seen only in the raw bytes, hence
// RawServer. The PUT with a body also covers the path in configureMethod that sets the POST fields
// first and then replaces the method name.
TEST(Do, SendsHeadersInTheirOrderAndNothingOfItsOwn) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  Request r = request("PUT", server.url() + "/v1/g/update/x/action/step/", R"({"to_phase":2})");
  r.header.Add("Accept", "application/json");
  r.header.Add("Authorization", "bearer tok");
  r.header.Add("Accept-Language", "fr");
  // Added with a small "t" but expected on the wire as "Content-Type": the name is sent in its
  // canonical form.
  r.header.Add("Content-type", "application/json");
  ASSERT_TRUE(Do(r));
  const std::string wire = server.received();
  EXPECT_THAT(wire, StartsWith("PUT /v1/g/update/x/action/step/ HTTP/1.1\r\nHost: 127.0.0.1:"));
  const size_t accept = wire.find("\r\nAccept: application/json\r\n");
  const size_t auth = wire.find("\r\nAuthorization: bearer tok\r\n");
  const size_t language = wire.find("\r\nAccept-Language: fr\r\n");
  const size_t type = wire.find("\r\nContent-Type: application/json\r\n");
  // Checking the last position is enough. npos is the largest size_t, so if an earlier header were
  // missing, one of the comparisons below would have npos on its left and fail.
  ASSERT_NE(type, std::string::npos) << wire;
  EXPECT_LT(accept, auth);
  EXPECT_LT(auth, language);
  EXPECT_LT(language, type);
  EXPECT_THAT(wire, HasSubstr("\r\nContent-Length: 14\r\n"));
  EXPECT_THAT(wire, ::testing::EndsWith("\r\n\r\n{\"to_phase\":2}"));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("Expect:")));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("*/*")));
}

// headerLines writes an empty value as "Authorization;", libcurl's notation for a header sent
// without a value; "Authorization:" would remove the header instead. The blank "Content-Type:" and
// "Accept:" lines keep libcurl's defaults out.
TEST(Do, EmptyValueIsSentAndBodilessPutAnnouncesNoContent) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  Request r = request("PUT", server.url() + "/v1/g/update/web/action/pause/");
  r.header.Add("Authorization", "");
  ASSERT_TRUE(Do(r));
  const std::string wire = server.received();
  EXPECT_THAT(wire, HasSubstr("\r\nAuthorization:"));
  EXPECT_THAT(wire, HasSubstr("\r\nContent-Length: 0\r\n"));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("Content-Type")));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("Accept:")));
}

// Three of ten announced bytes arrive before the connection closes, so libcurl reports a partial
// file. The headers were complete by then, which makes it the body's failure: the response is
// returned with the bytes that came and bodyError set.
TEST(Do, BodyThatBreaksOffIsReportedWithTheResponse) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->body, "abc");
  ASSERT_TRUE(response->bodyError);
  // bodyError is built by clientMessage alone, so it begins with libcurl's words and lacks the
  // "GET URL: " prefix that failures of the whole request carry.
  EXPECT_THAT(response->bodyError->text(), StartsWith("Transferred a partial file"));
}

// libcurl removes dot segments unless CURLOPT_PATH_AS_IS is set; without it "/v1/g/update/../"
// would go out as "/v1/g/". The cases put dots in the middle, at the end, before a query and
// without a closing slash.
TEST(Do, SendsThePathAsWritten) {
  for (const std::string path : {"/v1/g/update/./", "/v1/g/update/../", "/v1/g/update/../?force=true",
                                 "/v1/g/update/./action/pause/", "/a/b/../../c/.", "/v1/g/update/.."}) {
    SCOPED_TRACE(path);
    RawServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Do(request("GET", server.url() + path)));
    EXPECT_THAT(server.received(), StartsWith("GET " + path + " HTTP/1.1\r\n"));
  }
}

TEST(Do, NoServerIsTheClientsError) {
  std::string url;
  {
    RawServer gone("");  // a port that was free a moment ago, closed again
    url = gone.url() + "/v1/info/";
  }
  auto response = Do(request("GET", url));
  ASSERT_FALSE(response);
  // The opening parenthesis at the end matters: it shows that the detail from libcurl's error
  // buffer follows the general summary.
  EXPECT_THAT(response.error().text(), StartsWith("GET " + url + ": Couldn't connect to server ("));

  const std::string withPassword = "http://user:secret@" + url.substr(std::string_view("http://").size());
  auto hidden = Do(request("GET", withPassword));
  ASSERT_FALSE(hidden);
  EXPECT_THAT(hidden.error().text(), StartsWith("GET http://user:***@" + url.substr(7) + ": Couldn't connect"));
  // The whole text is searched, not just the prefix, because libcurl's detail may quote the URL
  // too; clientMessage hides the password there separately.
  EXPECT_THAT(hidden.error().text(), ::testing::Not(HasSubstr("secret")));
}

TEST(Do, RedirectKeepsAuthorizationOnlyOnTheSameHost) {
  LocalServer other([](httplib::Server& s) {
    s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) { res.set_content("there", "text/plain"); });
  });
  const std::string otherHostUrl = "http://localhost:" + std::to_string(other.port()) + "/elsewhere";
  LocalServer origin([&](httplib::Server& s) {
    s.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(otherHostUrl); });
    s.Get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landing"); });
    s.Get("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
  });
  for (const char* path : {"/away", "/here"}) {
    Request r = request("GET", origin.url() + path);
    r.header.Add("Accept", "application/json");
    r.header.Add("Authorization", "bearer secret");
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->statusCode, 200) << path;
  }
  ASSERT_EQ(other.requests().size(), 1u);
  // The credentials are removed but the other headers of the original request still travel, as the
  // Accept check shows.
  EXPECT_FALSE(other.requests()[0].has("Authorization"));
  EXPECT_EQ(other.requests()[0].get("Accept"), "application/json");
  const auto seen = origin.requests();
  // One request for "/away", whose target is on the other server, then "/here" and its "/landing":
  // three in the origin's log, the last at index 2.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].path, "/landing");
  EXPECT_EQ(seen[2].get("Authorization"), "bearer secret");
}

// ---------------------------------------------------------------------------
// Redirects.

template <class Handler>
void onEveryMethod(httplib::Server& s, const std::string& pattern, Handler handler) {
  // HEAD needs no registration of its own, since httplib serves it from the Get handlers.
  s.Get(pattern, handler);
  s.Post(pattern, handler);
  s.Put(pattern, handler);
  s.Delete(pattern, handler);
}

void landing(httplib::Server& s) {
  onEveryMethod(s, "/landing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("landed", "text/plain");
  });
}

// "/same/STATUS" and "/other/STATUS" answer STATUS with a Location on the
// origin itself (relative) or on the other server; "/landing" on both
// answers "landed".
class Redirects : public ::testing::Test {
 protected:
  // This handler uses `origin`, which is declared after `other` and does not exist yet while
  // `other` is constructed. That works because the handler reads it only when a request arrives;
  // calling origin.url() directly in this outer lambda would come too early.
  LocalServer other{[this](httplib::Server& s) {
    landing(s);
    s.Get("/bounce", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(origin.url() + "/landing");
    });
  }};
  LocalServer origin{[this](httplib::Server& s) {
    landing(s);
    // A 303 that leads to a 307, so that one exchange passes through a hop that drops the body and
    // then one that repeats the request.
    s.Put("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/same/307", 303); });
    s.Get("/via-other", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(other.url() + "/bounce");
    });
    // The status comes from the path: "/other/307" answers 307 with a Location on the other
    // server. The "moved" body gives takeBody something to refuse, so a redirect's body leaking
    // into the result would show.
    onEveryMethod(s, R"(/(same|other)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[2]);
      res.set_header("Location", req.matches[1] == "same" ? "/landing" : other.url() + "/landing");
      res.set_content("moved", "text/plain");
    });
    // /hop/N: N redirects before the answer.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The number counts down through the Location: "/hop/2" leads to "/hop/1", then to "/hop/0",
      // which answers 200.
      const int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_content("arrived", "text/plain");
      res.set_redirect("/hop/" + std::to_string(left - 1));
    });
    // The Location the request asks for, once.
    s.Get("/a/b/start", [](const httplib::Request& req, httplib::Response& res) {
      // The query has to be part of this check. X-Location goes along on every hop, and the
      // Location "?page=2" leads back to this same path; comparing the path alone would redirect
      // again and again.
      if (req.target != "/a/b/start?x=1") return res.set_content("arrived", "text/plain");
      res.status = 302;
      res.set_header("Location", req.get_header_value("X-Location"));
    });
    // Must stay last: httplib takes the first pattern that matches in order of registration, and
    // this one matches every path. It answers for targets without a handler, such as
    // "/a/b/landing".
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
  }};

  // Content-Type is added only with a body, so the tests can tell whether it is still there after
  // a redirect has dropped that body.
  static Request withCredentials(Request r) {
    r.header.Add("Accept", "application/json");
    r.header.Add("Authorization", "bearer secret");
    if (r.body) r.header.Add("Content-Type", "application/json");
    return r;
  }
};

// Five statuses, five methods and two targets make 50 exchanges. For example, a POST answered with
// 302 arrives at the target as a GET with no body and no Content-Length, while 307 delivers the
// same POST with its body.
TEST_F(Redirects, MethodBodyAndAuthorizationAtTheTarget) {
  struct Method {
    std::string name;
    std::optional<std::string> body;
  };
  const Method methods[] = {
      {"GET", std::nullopt}, {"HEAD", std::nullopt}, {"POST", R"({"a":1})"}, {"PUT", R"({"to_phase":2})"},
      {"DELETE", std::nullopt}};
  for (int status : {301, 302, 303, 307, 308}) {
    for (const auto& m : methods) {
      for (bool sameHost : {true, false}) {
        SCOPED_TRACE(std::to_string(status) + " " + m.name + (sameHost ? " to the same host" : " to another port"));
        // The servers live as long as the test and their logs keep growing, so each round compares
        // against the counts taken here.
        const size_t originBefore = origin.requests().size();
        const size_t otherBefore = other.requests().size();
        const Request r = withCredentials(
            request(m.name, origin.url() + (sameHost ? "/same/" : "/other/") + std::to_string(status), m.body));
        auto response = Do(r);
        ASSERT_TRUE(response) << response.error().text();
        EXPECT_EQ(response->statusCode, 200);
        EXPECT_EQ(response->body, m.name == "HEAD" ? "" : "landed");

        EXPECT_EQ(origin.requests().size(), originBefore + (sameHost ? 2 : 1));
        EXPECT_EQ(other.requests().size(), otherBefore + (sameHost ? 0 : 1));
        EXPECT_EQ(origin.requests()[originBefore].get("Authorization"), "bearer secret");
        const SeenRequest seen = (sameHost ? origin : other).requests().back();
        // Mirrors the rule in redirectedRequest: 307 and 308 repeat the method, and GET and HEAD
        // stay what they are under any of the five statuses.
        const bool repeated = status == 307 || status == 308 || m.name == "GET" || m.name == "HEAD";
        EXPECT_EQ(seen.path, "/landing");
        EXPECT_EQ(seen.method, repeated ? m.name : "GET");
        EXPECT_EQ(seen.body, repeated && m.body ? *m.body : "");
        EXPECT_EQ(seen.has("Content-Length"), repeated && m.body.has_value());
        // The other server differs from the origin in its port, and that is enough to leave the
        // credentials behind.
        EXPECT_EQ(seen.has("Authorization"), sameHost);
        EXPECT_EQ(seen.get("Accept"), "application/json");
        // Each hop starts from a copy of the original headers, so Content-Type goes along even
        // when the body has been dropped and the method has become GET.
        EXPECT_EQ(seen.get("Content-Type"), m.body ? "application/json" : "");
        EXPECT_EQ(seen.get("Referer"), r.url);
      }
    }
  }
}

TEST_F(Redirects, Chains) {
  // 303 and then 307: once dropped, the body stays behind.
  auto seeOther = Do(withCredentials(request("PUT", origin.url() + "/see-other", R"({"to_phase":2})")));
  ASSERT_TRUE(seeOther) << seeOther.error().text();
  auto seen = origin.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].method, "GET");
  // The 303 turned the PUT into a GET and cleared Carried::body. The 307 repeats the previous
  // hop's method, now GET, and cannot bring the original body back.
  EXPECT_EQ(seen[1].path, "/same/307");
  EXPECT_EQ(seen[2].method, "GET");
  EXPECT_EQ(seen[2].path, "/landing");
  EXPECT_EQ(seen[2].body, "");
  EXPECT_EQ(seen[2].get("Authorization"), "bearer secret");
  EXPECT_EQ(seen[2].get("Referer"), origin.url() + "/same/307");

  // Once a hop has left the original host, the credentials stay behind,
  // also when a later hop comes back to it.
  auto roundTrip = Do(withCredentials(request("GET", origin.url() + "/via-other")));
  ASSERT_TRUE(roundTrip) << roundTrip.error().text();
  EXPECT_EQ(roundTrip->body, "landed");
  seen = origin.requests();
  // The three requests of the first chain, then "/via-other" and the final "/landing"; "/bounce"
  // is in the other server's log.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[3].get("Authorization"), "bearer secret");
  EXPECT_EQ(seen[4].path, "/landing");
  // This hop is on the original host again, but Carried::credentials is and-ed from hop to hop:
  // once false at "/bounce", it stays false.
  EXPECT_FALSE(seen[4].has("Authorization"));
  EXPECT_EQ(seen[4].get("Referer"), other.url() + "/bounce");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_FALSE(other.requests()[0].has("Authorization"));
}

// Ten requests at most, as in Go's client: nine redirects are followed, a
// tenth is the failure.
TEST_F(Redirects, AtMostTenRequests) {
  const size_t before = origin.requests().size();
  auto nine = Do(request("GET", origin.url() + "/hop/9"));
  ASSERT_TRUE(nine) << nine.error().text();
  EXPECT_EQ(nine->body, "arrived");
  // "/hop/9" down to "/hop/0" is ten requests. The tenth answer is not a redirect, so the limit is
  // not reached.
  EXPECT_EQ(origin.requests().size(), before + 10);

  auto ten = Do(request("GET", origin.url() + "/hop/10"));
  ASSERT_FALSE(ten);
  // The tenth request is "/hop/1", whose answer points to "/hop/0". Do works out that target
  // before it checks the limit, so the error names "/hop/0", which was never requested.
  EXPECT_EQ(ten.error().text(), "GET " + origin.url() + "/hop/0: stopped after 10 redirects");
  EXPECT_EQ(origin.requests().size(), before + 10 + 10);

  // The hops keep the user information, and the error hides its password.
  const std::string authority = "127.0.0.1:" + std::to_string(origin.port());
  auto withPassword = Do(request("GET", "http://user:secret@" + authority + "/hop/10"));
  ASSERT_FALSE(withPassword);
  // A relative Location resolved against the current URL inherits its user information, so the
  // password reaches the last target and has to be hidden there too.
  EXPECT_EQ(withPassword.error().text(), "GET http://user:***@" + authority + "/hop/0: stopped after 10 redirects");
}

TEST_F(Redirects, LocationIsResolvedAgainstTheCurrentUrl) {
  const std::string authority = "127.0.0.1:" + std::to_string(origin.port());
  struct Case {
    std::string location;
    std::string path;  // as the origin sees it
  };
  // Targets are resolved against "/a/b/start?x=1": a bare name replaces "start", "../" climbs from
  // "/a/b/" to "/a/", and a lone query replaces "x=1" but keeps the path. The space is escaped
  // during resolution.
  const Case cases[] = {
      {"/landing", "/landing"},
      {"landing", "/a/b/landing"},
      {"../landing", "/a/landing"},
      {"?page=2", "/a/b/start?page=2"},
      {"//" + authority + "/landing", "/landing"},
      {"http://" + authority + "/landing?q=1", "/landing?q=1"},
      {"/with space", "/with%20space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Request r = request("GET", origin.url() + "/a/b/start?x=1");
    r.header.Add("X-Location", c.location);
    auto response = Do(r);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(origin.requests().back().path, c.path);
  }

  // Escapes reach the next server as they were written (the test server
  // would decode them in Location).
  RawServer target("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  RawServer moved("HTTP/1.1 302 Found\r\nLocation: " + target.url() + "/x%2Fy?q=a%20b\r\nContent-Length: 0\r\n\r\n");
  // Decoding "%2F" on the way would turn one path segment into two, so the resolved URL must keep
  // its escapes.
  ASSERT_TRUE(Do(request("GET", moved.url() + "/start")));
  EXPECT_THAT(target.received(), StartsWith("GET /x%2Fy?q=a%20b HTTP/1.1\r\n"));
}

TEST_F(Redirects, LocationThatCannotBeFollowed) {
  const std::string start = origin.url() + "/a/b/start?x=1";
  struct Case {
    std::string location;
    std::string error;  // its start
  };
  // The two fail at different points. The first cannot be parsed, so the error names the URL that
  // sent it. The second resolves well and fails when sendOne tries it, because only http and https
  // are allowed; that error names the target.
  const Case cases[] = {
      {"http://[::1", "GET " + start + ": failed to parse Location header \"http://[::1\": "},
      {"ftp://127.0.0.1/file", "GET ftp://127.0.0.1/file: Unsupported protocol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Request r = request("GET", start);
    r.header.Add("X-Location", c.location);
    auto response = Do(r);
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().text(), StartsWith(c.error));
  }
}

TEST_F(Redirects, AnswersThatAreNotFollowed) {
  LocalServer server([](httplib::Server& s) {
    s.Get(R"(/(\d+)/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // With nothing after the status, as in "/302/", no Location is set, and a redirect without
      // one is an ordinary answer. The 300, 304 and 305 cases do send a Location but are not
      // statuses Do follows.
      if (!req.matches[2].str().empty()) res.set_header("Location", "/" + req.matches[2].str());
    });
  });
  for (const std::string path : {"/302/", "/307/", "/300/landing", "/304/landing", "/305/landing"}) {
    SCOPED_TRACE(path);
    const size_t before = server.requests().size();
    auto response = Do(request("GET", server.url() + path));
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->statusCode, std::stoi(path.substr(1, 3)));
    EXPECT_EQ(server.requests().size(), before + 1);
  }
}

TEST_F(Redirects, BodyOfTheRedirectIsNotAwaited) {
  // 100000 bytes are announced and only a few sent. takeBody refuses a redirect's body, which
  // libcurl reports as a failed transfer; sendOne still returns the response, because it tests for
  // a redirect before it looks at body errors.
  RawServer server("HTTP/1.1 302 Found\r\nLocation: " + other.url() +
                   "/landing\r\nContent-Length: 100000\r\n\r\nthe body breaks off here");
  auto response = Do(request("GET", server.url() + "/moved"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->body, "landed");
  EXPECT_FALSE(response->bodyError);
}

// ---------------------------------------------------------------------------
// The size of the body.

TEST(Do, BodyLargerThanTheLimitIsNotKept) {
  // Exactly 1000 bytes must pass and 1001 must not, in each framing. In the chunked case "3e8" is
  // 1000 in hexadecimal: the first chunk fills the limit, and the single byte after it finds no
  // room left.
  constexpr size_t kLimit = 1000;
  const std::string fits(kLimit, 'a');
  const std::string over(kLimit + 1, 'a');
  struct Case {
    std::string name;
    std::string reply;
    bool tooLarge;
  };
  const Case cases[] = {
      {"announced, at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + fits, false},
      {"until the end, at the limit", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + fits, false},
      {"announced, one byte over", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + over, true},
      {"until the end, one byte over", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over, true},
      {"chunked, one byte over",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + fits + "\r\n1\r\na\r\n0\r\n\r\n", true},
      // Refused on the announcement, before the rest arrives.
      {"announced over, few bytes sent", "HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\n\r\nabc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    auto response = Do(request("GET", server.url() + "/v1/info/"), kLimit);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->statusCode, c.name.starts_with("announced over") ? 404 : 200);
    if (c.tooLarge) {
      ASSERT_TRUE(response->bodyError);
      EXPECT_EQ(response->bodyError->text(), "response body larger than 1000 bytes");
      // Reception::stop releases what had been collected, so a body over the limit comes back
      // empty rather than cut short. The status and headers remain.
      EXPECT_EQ(response->body, "");
    } else {
      EXPECT_FALSE(response->bodyError) << response->bodyError->text();
      EXPECT_EQ(response->body, fits);
    }
  }
}

TEST(Do, LongBodyArrivesWholeWhateverItsFraming) {
  std::string body;
  // A running count makes each stretch of the text different, so a block lost, repeated or out of
  // order would break the comparison.
  for (int i = 0; body.size() < (3u << 20); ++i) body += std::to_string(i) + ",";
  std::ostringstream hex;
  hex << std::hex << body.size();
  struct Case {
    std::string name;
    std::string reply;
    bool broken;
  };
  const Case cases[] = {
      {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false},
      {"until the end", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + body + "\r\n0\r\n\r\n",
       false},
      // The last chunk never comes; what did is kept.
      {"chunked, broken off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + body, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    // The limit is above the 3 MiB body. Without an announced length the body outgrows the first
    // 64 KiB block many times over, so joinBlocks has several pieces to put together.
    auto response = Do(request("GET", server.url() + "/v1/update/"), 4u << 20);
    ASSERT_TRUE(response) << response.error().text();
    // joinBlocks runs before the outcome is judged, which is why the broken transfer also has its
    // bytes in body.
    EXPECT_EQ(response->bodyError.has_value(), c.broken);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
    EXPECT_TRUE(response->body == body) << response->body.size() << " bytes";
  }
}

TEST(Do, DefaultLimitIs256MiB) {
  EXPECT_EQ(kMaxBodyBytes, size_t{256} << 20);
  // 268435457 is 256 MiB plus one byte. The announcement is refused at the first body byte, before
  // any buffer is reserved, so the test needs neither the memory nor the traffic.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n{");
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  ASSERT_TRUE(response->bodyError);
  EXPECT_EQ(response->bodyError->text(), "response body larger than 256 MiB");
}

TEST(Do, IgnoresProxyVariables) {
  LocalServer proxy([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 502; });
  });
  LocalServer target([](httplib::Server& s) {
    s.Get("/v1/info/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  });
  ScopedEnv lower("http_proxy", proxy.url());
  ScopedEnv upper("HTTP_PROXY", proxy.url());
  ScopedEnv all("ALL_PROXY", proxy.url());
  // Cleared so that an exemption in the surrounding environment cannot be the reason the proxy
  // stays unused.
  ScopedEnv noProxy("NO_PROXY", std::nullopt);
  auto response = Do(request("GET", target.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_TRUE(proxy.requests().empty());
}

// ---------------------------------------------------------------------------
// The body read while it arrives.

// The bytes taken after each start, one answer each.
class RecordingReader final : public BodyReader {
 public:
  // Opens a new entry in both vectors, which keeps their last elements on the same answer. Do
  // calls it at each status line, interim answers and redirects included.
  void start() override {
    answers.emplace_back();
    announced.emplace_back();
  }
  void expect(size_t bytes) override {
    // Calls that come before a start are counted instead of touching back() of an empty vector,
    // which would be undefined.
    if (announced.empty()) return void(++outOfTurn);
    announced.back() = bytes;
  }
  void take(std::string_view bytes) override {
    if (answers.empty()) return void(++outOfTurn);
    answers.back().append(bytes);
    ++takes;
  }

  std::vector<std::string> answers;
  // Stays empty for an answer whose length was not announced, since expect is then not called.
  std::vector<std::optional<size_t>> announced;
  int takes = 0;
  int outOfTurn = 0;  // calls before the first start
};

TEST(Do, ReaderTakesTheBodyAsItArrives) {
  std::string body;
  for (int i = 0; body.size() < 300'000; ++i) body += std::to_string(i) + ",";
  std::string chunked;
  // The text comes to 300,002 bytes, so this makes three chunks of 100,000 bytes (186a0 in
  // hexadecimal) and a last one of 2. The closing "0" chunk is added where the reply is put
  // together.
  for (size_t at = 0; at < body.size(); at += 100'000) {
    const std::string chunk = body.substr(at, 100'000);
    std::ostringstream hex;
    hex << std::hex << chunk.size();
    chunked += hex.str() + "\r\n" + chunk + "\r\n";
  }
  const std::string announced = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  struct Case {
    std::string name;
    std::string reply;
    size_t answers;
    std::optional<size_t> announced;
  };
  // The interim 100 has a status line of its own, so the reader is started for it and again for
  // the 200: two answers, the first without a body.
  const Case cases[] = {
      {"announced", announced, 1, body.size()},
      {"until the end", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, 1, std::nullopt},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n", 1, std::nullopt},
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n" + announced, 2, body.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    RecordingReader reader;
    auto response = Do(request("GET", server.url() + "/v1/update/"), kMaxBodyBytes, &reader);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_TRUE(response->body == body) << response->body.size() << " bytes";
    EXPECT_EQ(reader.outOfTurn, 0);
    // libcurl hands over the body in pieces much smaller than this one, so a single take would
    // mean it had been held back until the end.
    EXPECT_GT(reader.takes, 1);  // as it arrives, not once at the end
    ASSERT_EQ(reader.answers.size(), c.answers);
    EXPECT_TRUE(reader.answers.back() == body) << reader.answers.back().size() << " bytes taken";
    EXPECT_EQ(reader.announced.back(), c.announced);
  }
}

// Each hop starts the reader again; what it holds at the end is the last
// answer's body alone.
TEST_F(Redirects, ReaderHoldsTheLastAnswerAlone) {
  struct Case {
    std::string path;
    size_t answers;
    std::string body;
  };
  // One answer per request: "/hop/3" passes 3, 2, 1 and 0, which makes four.
  const Case cases[] = {{"/same/302", 2, "landed"}, {"/other/307", 2, "landed"}, {"/hop/3", 4, "arrived"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingReader reader;
    auto response = Do(request("GET", origin.url() + c.path), kMaxBodyBytes, &reader);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(reader.answers.size(), c.answers);
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(reader.answers.back(), c.body);
    EXPECT_EQ(reader.outOfTurn, 0);
  }
  // The redirect's own body may have come with its headers.
  RawServer server("HTTP/1.1 302 Found\r\nLocation: " + other.url() +
                   "/landing\r\nContent-Length: 24\r\n\r\nthe body of the redirect");
  RecordingReader reader;
  auto response = Do(request("GET", server.url() + "/moved"), kMaxBodyBytes, &reader);
  ASSERT_TRUE(response) << response.error().text();
  // The redirect has its own entry because its status line started the reader. takeBody returns
  // before it hands over a redirect's bytes, so the final body is alone in the last entry.
  ASSERT_EQ(reader.answers.size(), 2u);
  EXPECT_EQ(reader.answers.back(), "landed");
}

// The Windows test build has no TLS library to serve with; its TLS is
// tested end to end, the Windows plugin against servers on Linux.
class Tls : public ::testing::Test {
 protected:
  // The server is made here and not as a plain member, so that nothing is built when the test is
  // skipped; GTEST_SKIP in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!LocalServer::httpsAvailable()) GTEST_SKIP() << "no TLS server in this build";
    server_ = std::make_unique<LocalServer>(
        [](httplib::Server& s) {
          s.Get("/v1/info/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
          });
        },
        LocalServer::Scheme::Https);
  }

  std::unique_ptr<LocalServer> server_;
};

TEST_F(Tls, TrustedThroughSslCertFile) {
  ScopedEnv file("SSL_CERT_FILE", testing::testCertificatePath());
  // Cleared so that the file alone can be what makes the certificate trusted. The next test does
  // the reverse.
  ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
  auto response = Do(request("GET", server_->url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->body, "{}");
}

TEST_F(Tls, TrustedThroughSslCertDir) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  ScopedEnv dir("SSL_CERT_DIR", testing::testCertificateDir());
  // Host verification stays on, so the certificate has to be valid for the name "localhost" as
  // well as trusted through the directory.
  auto response = Do(request("GET", "https://localhost:" + std::to_string(server_->port()) + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
}

// With neither variable set, libcurl falls back on its default trust store, which does not know
// the test certificate.
TEST_F(Tls, UntrustedCertificateFails) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
  const std::string url = server_->url() + "/v1/info/";
  auto response = Do(request("GET", url));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().text(), StartsWith("GET " + url + ": "));
  EXPECT_THAT(response.error().text(), HasSubstr("certificate"));
  // The handshake fails before any HTTP is sent, so the server logs no request and the caller gets
  // an error instead of a Response.
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace service
