#include "service/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/test_server.h"
#include "testing/scoped_env.h"

namespace service {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::LocalServer;
using testing::RawServer;
using testing_support::ScopedEnv;

Request request(std::string method, std::string url, std::optional<std::string> body = std::nullopt) {
  auto made = NewRequest(method, url, std::move(body));
  EXPECT_TRUE(made) << made.error().text();
  return *made;
}

TEST(Do, ReadsStatusHeadersAndBody) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/v1/info/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("x-request-id", "one");
      res.set_header("x-request-id", "two");
      res.set_content(R"({"version":"1"})", "application/json");
    });
  });
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->status, "200 OK");
  EXPECT_EQ(response->proto, "HTTP/1.1");
  EXPECT_EQ(response->body, R"({"version":"1"})");
  EXPECT_EQ(response->header.Get("Content-Type"), "application/json");
  EXPECT_EQ(response->header.Values("X-Request-Id"), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(response->bodyError);
}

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
  EXPECT_EQ(done->statusCode, 204);
  EXPECT_EQ(done->body, "");
  EXPECT_EQ(server.requests().back().path, "/done?force=true");
}

TEST(Do, SendsHeadersInTheirOrderAndNothingOfItsOwn) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  Request r = request("PUT", server.url() + "/v1/g/update/x/action/step/", R"({"to_phase":2})");
  r.header.Add("Accept", "application/json");
  r.header.Add("Authorization", "bearer tok");
  r.header.Add("Accept-Language", "fr");
  r.header.Add("Content-type", "application/json");
  ASSERT_TRUE(Do(r));
  const std::string wire = server.received();
  EXPECT_THAT(wire, StartsWith("PUT /v1/g/update/x/action/step/ HTTP/1.1\r\nHost: 127.0.0.1:"));
  const size_t accept = wire.find("\r\nAccept: application/json\r\n");
  const size_t auth = wire.find("\r\nAuthorization: bearer tok\r\n");
  const size_t language = wire.find("\r\nAccept-Language: fr\r\n");
  const size_t type = wire.find("\r\nContent-Type: application/json\r\n");
  ASSERT_NE(type, std::string::npos) << wire;
  EXPECT_LT(accept, auth);
  EXPECT_LT(auth, language);
  EXPECT_LT(language, type);
  EXPECT_THAT(wire, HasSubstr("\r\nContent-Length: 14\r\n"));
  EXPECT_THAT(wire, ::testing::EndsWith("\r\n\r\n{\"to_phase\":2}"));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("Expect:")));
  EXPECT_THAT(wire, ::testing::Not(HasSubstr("*/*")));
}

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

TEST(Do, BodyThatBreaksOffIsReportedWithTheResponse) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->body, "abc");
  ASSERT_TRUE(response->bodyError);
  EXPECT_THAT(response->bodyError->text(), StartsWith("Transferred a partial file"));
}

TEST(Do, NoServerIsTheClientsError) {
  std::string url;
  {
    RawServer gone("");  // a port that was free a moment ago, closed again
    url = gone.url() + "/v1/info/";
  }
  auto response = Do(request("GET", url));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().text(), StartsWith("GET " + url + ": Couldn't connect to server ("));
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
  EXPECT_FALSE(other.requests()[0].has("Authorization"));
  EXPECT_EQ(other.requests()[0].get("Accept"), "application/json");
  const auto seen = origin.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].path, "/landing");
  EXPECT_EQ(seen[2].get("Authorization"), "bearer secret");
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
  ScopedEnv noProxy("NO_PROXY", std::nullopt);
  auto response = Do(request("GET", target.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_TRUE(proxy.requests().empty());
}

class Tls : public ::testing::Test {
 protected:
  LocalServer server{[](httplib::Server& s) {
                       s.Get("/v1/info/", [](const httplib::Request&, httplib::Response& res) {
                         res.set_content("{}", "application/json");
                       });
                     },
                     LocalServer::Scheme::Https};
};

TEST_F(Tls, TrustedThroughSslCertFile) {
  ScopedEnv file("SSL_CERT_FILE", testing::testCertificatePath());
  ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
  auto response = Do(request("GET", server.url() + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(response->body, "{}");
}

TEST_F(Tls, TrustedThroughSslCertDir) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  ScopedEnv dir("SSL_CERT_DIR", testing::testCertificateDir());
  auto response = Do(request("GET", "https://localhost:" + std::to_string(server.port()) + "/v1/info/"));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->statusCode, 200);
}

TEST_F(Tls, UntrustedCertificateFails) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
  const std::string url = server.url() + "/v1/info/";
  auto response = Do(request("GET", url));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().text(), StartsWith("GET " + url + ": "));
  EXPECT_THAT(response.error().text(), HasSubstr("certificate"));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace service
