/*
 * Pins down the exact text of request and response dumps, and the URL handling they rest on. URLs
 * are checked in two stages: NewRequest refuses malformed ones, and SplitRequestUrl, which
 * DumpRequestOut calls, refuses those without a scheme. Expected dumps are compared whole, so a
 * change in header order, line ends or letter case fails a test.
 */
#include "service/dump.h"

#include <gtest/gtest.h>

namespace service {
namespace {

Request request(std::string method, std::string url, std::optional<std::string> body = std::nullopt) {
  auto made = NewRequest(method, url, std::move(body));
  EXPECT_TRUE(made) << made.error().text();
  return *made;
}

TEST(NewRequest, RefusesWhatAUrlParserRefuses) {
  // A percent sign needs two hex digits after it. The message quotes up to three characters from
  // the sign on, so a URL ending in "a%2" reports "%2".
  const std::pair<std::string, std::string> bad[] = {
      {"https://h%zz/v1/info/", "parse https://h%zz/v1/info/: invalid URL escape \"%zz\""},
      {"https://h/v1/a%2", "parse https://h/v1/a%2: invalid URL escape \"%2\""},
      {"https://h/v1/%", "parse https://h/v1/%: invalid URL escape \"%\""},
      {"://h/v1", "parse ://h/v1: missing protocol scheme"},
  };
  for (const auto& [url, want] : bad) {
    auto made = NewRequest("GET", url, std::nullopt);
    ASSERT_FALSE(made) << url;
    EXPECT_EQ(made.error().text(), want);
  }
  // A valid escape, a bad escape in the query and a missing scheme all pass at this stage; the
  // last one fails later, in SplitRequestUrl.
  for (const char* url : {"https://h/v1/a%2Fb/", "http://h:8080/v1?x=%zz", "no-scheme/v1/info/"}) {
    EXPECT_TRUE(NewRequest("GET", url, std::nullopt)) << url;
  }
}

TEST(SplitRequestUrl, HostAndRequestUri) {
  struct Case {
    std::string url, host, uri;
  };
  // User info and fragment are dropped, while a written port and a double slash are kept. An empty
  // path becomes "/", also ahead of a query.
  const Case cases[] = {
      {"https://svc.example.com/v1/g/update/", "svc.example.com", "/v1/g/update/"},
      {"http://127.0.0.1:8080//v1/info/", "127.0.0.1:8080", "//v1/info/"},
      {"http://user:pw@h:1/p?force=true#frag", "h:1", "/p?force=true"},
      {"http://h", "h", "/"},
      {"http://h?x=1", "h", "/?x=1"},
  };
  for (const auto& c : cases) {
    auto target = SplitRequestUrl(c.url);
    ASSERT_TRUE(target) << c.url;
    EXPECT_EQ(target->host, c.host) << c.url;
    EXPECT_EQ(target->requestUri, c.uri) << c.url;
  }
  auto none = SplitRequestUrl("no-scheme/v1");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "unsupported protocol scheme \"\"");
}

TEST(DumpRequestOut, RequestLineHostThenHeadersInOrder) {
  Request r = request("GET", "http://127.0.0.1:9/v1/g/update/");
  r.header.Add("Accept", "application/json");
  r.header.Add("Authorization", "[PRIVATE DATA HIDDEN]");
  // Added last on purpose: sorting by name would put it before Authorization, so the expected text
  // proves insertion order. A GET without a body also gets no Content-Length.
  r.header.Add("Accept-Language", "fr");
  auto dump = DumpRequestOut(r, true);
  ASSERT_TRUE(dump);
  EXPECT_EQ(*dump,
            "GET /v1/g/update/ HTTP/1.1\r\nHost: 127.0.0.1:9\r\nAccept: application/json\r\n"
            "Authorization: [PRIVATE DATA HIDDEN]\r\nAccept-Language: fr\r\n\r\n");
}

TEST(DumpRequestOut, BodyAndItsLength) {
  Request r = request("PUT", "https://h/v1/u/action/step/", R"({"from_phase":1})");
  // Spelled with a small "t" here but expected as "Content-Type" below, since Add stores the
  // canonical name.
  r.header.Add("Content-type", "application/json");
  // The JSON text {"from_phase":1} is 16 bytes long, hence the Content-Length. It stays 16 when
  // the body is left out of the dump.
  const std::string head = "PUT /v1/u/action/step/ HTTP/1.1\r\nHost: h\r\nContent-Length: 16\r\n"
                           "Content-Type: application/json\r\n\r\n";
  EXPECT_EQ(DumpRequestOut(r, true).value(), head + R"({"from_phase":1})");
  EXPECT_EQ(DumpRequestOut(r, false).value(), head);
  // A PUT without a body still announces its (empty) length.
  EXPECT_EQ(DumpRequestOut(request("PUT", "https://h/p"), true).value(),
            "PUT /p HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
}

TEST(DumpRequestOut, FailsWithoutHost) {
  // NewRequest accepts this URL, so the error comes from the split and reaches the caller
  // unchanged.
  auto dump = DumpRequestOut(request("GET", "no-scheme/v1"), true);
  ASSERT_FALSE(dump);
  EXPECT_EQ(dump.error().text(), "unsupported protocol scheme \"\"");
}

TEST(DumpResponse, StatusLineHeadersBlankLineBody) {
  Response r;
  r.proto = "HTTP/1.1";
  r.status = "404 Not Found";
  r.statusCode = 404;
  r.header.Add("Content-Type", "text/plain");
  r.header.Add("Set-Cookie", "a=1");
  // A second Add under the same name keeps both values, and each must appear on its own line.
  r.header.Add("Set-Cookie", "b=2");
  r.body = "no such deployment";
  EXPECT_EQ(DumpResponse(r, true),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n"
            "no such deployment");
  EXPECT_EQ(DumpResponse(r, false),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n");
}

}  // namespace
}  // namespace service
