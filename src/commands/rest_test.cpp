/*
 * Exercises doRequest and the deployment lookups built on it against small test servers, and
 * checks the pieces of a request on their own without one. The Rest fixture holds the session, and
 * its helpers unwrap the outer result so that a test sees just the response and the error of the
 * exchange. What was sent is read back from the server's recorded requests, and what was traced
 * from a memory stream behind the global logger, which the fixture installs before a test and
 * removes after it. A test must set endpoint before it makes a request. Traced curl text is also
 * run through /bin/sh to see which words a shell reads.
 */
#include "commands/rest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "commands/list_reading.h"
#include "config/locations.h"
#include "model/deployment.h"
#include "platform/process.h"
#include "service/client.h"
#include "service/test_server.h"
#include "terminal/color.h"
#include "testing/scoped_env.h"
#include "testing/this_system.h"
#include "trace/global_logger.h"
#include "trace/logger.h"
#include "trace/stream.h"

namespace commands {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using service::testing::LocalServer;
using service::testing::RawServer;
using testing_support::ScopedEnv;

// The whole value, "bearer " included, is what the server must receive. The trace test searches
// for the part "SECRET", so keep that word in it if the token changes.
constexpr const char* kToken = "bearer eyJ-SECRET-TOKEN";

// A route answering every GET, PUT, POST and DELETE with `status` and `body`.
LocalServer::Routes answering(int status, std::string body) {
  // Both lambdas capture by value because they run after this function has returned, when its
  // parameters are gone.
  return [status, body](httplib::Server& s) {
    auto handler = [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      // An empty body sets no content at all, so the answer carries no JSON content type either.
      // The 204 case relies on this.
      if (!body.empty()) res.set_content(body, "application/json");
    };
    s.Get(".*", handler);
    s.Put(".*", handler);
    s.Post(".*", handler);
    s.Delete(".*", handler);
  };
}

// The arguments /bin/sh hands to curl when it runs a traced command line.
std::vector<std::string> shellWords(std::string_view line) {
  // A shell function named curl takes the place of the program, so nothing is sent. It prints each
  // argument followed by a NUL, the one byte an argument cannot contain, so words with spaces,
  // quotes or newlines inside stay distinct.
  const std::string script = "curl() { printf '%s\\0' \"$@\"; }\n" + std::string(line);
  auto run = platform::runProgramCapturingOutput("/bin/sh", {"sh", "-c", script});
  // A shell that cannot start or that rejects the line gives this one marker word, which makes the
  // caller's comparison fail with a readable difference.
  if (!run || run->status != 0) return {"(the shell failed)"};
  std::vector<std::string> words;
  std::string_view rest = run->standardOutput;
  // Each NUL closes a word, so "-s\0\0" gives "-s" and an empty word. Splitting on separators
  // instead of terminators would add a false empty word at the end.
  for (size_t end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return words;
}

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// ui_ needs the two streams, and cmd keeps a plain pointer to ui_, so both must stand before their
// users.
class Rest : public ::testing::Test {
 protected:
  ScopedEnv color_{"CORVALA_COLOR", "false"};
  std::ostringstream out_;
  std::istringstream in_;
  std::unique_ptr<terminal::UI> ui_ = terminal::NewUI(in_, out_);
  CommandTask cmd{CommandEnv{.ui = ui_.get(), .accessToken = std::string(kToken)}};
  Session session;
  // endpoint and guid are references into session, so assigning to them changes what the next
  // request uses.
  std::string& endpoint = session.serviceEndpoint;
  std::string& guid = session.spaceGuid;
  // Not owned: the stream belongs to the logger installed in SetUp, and this pointer may be used
  // only until TearDown replaces that logger.
  trace::MemoryStream* trace = nullptr;

  void SetUp() override {
    // color_ was constructed with the fixture, so the variable is already set when the colour
    // setting is read here.
    terminal::InitColorSupport(config::HostColorSetting());
    session.locale = "en_US";
    guid = "space-guid-1";
    auto stream = std::make_unique<trace::MemoryStream>();
    // The pointer is taken before the move, since afterwards the unique_ptr is null.
    trace = stream.get();
    trace::Logger.set(trace::NewStreamLogger(std::move(stream)));
  }
  // The logger is global and would otherwise stay installed after the fixture is gone, taking the
  // writes of later tests.
  void TearDown() override { trace::Logger.set(nullptr); }

  // An exchange that does not end the command.
  RequestResult call(std::string_view action, std::string_view path, const ResponseDecoder& decoder = {},
                     const std::optional<std::string>& data = std::nullopt) {
    // value() throws when the exchange ended the command, which fails the test. A test that
    // expects an ending therefore has to call cmd.doRequest itself.
    return cmd.doRequest(session, action, path, decoder, data).value();
  }
  CommandTask::Lookup lookup(std::string_view labelOrId) {
    return cmd.getDeploymentByLabelOrId(session, labelOrId).value();
  }
  base::Result<std::vector<model::DeploySummary>> summaries() {
    KeyedSummaries<model::DeploySummary> kept(keepWhole);
    // There are two layers here: value() unwraps a possible ending of the command, and SORVANE_TRY
    // passes an ordinary service error on to the caller.
    SORVANE_TRY(cmd.getDeploySummaries(session, kept).value());
    return std::move(kept.kept());
  }
};

// The URL is the endpoint, "/v1", the escaped space when there is one, and then the path as given.
// The guid "a/b 50%" becomes the single segment "a%2Fb%2050%25", while the query in "?force=true"
// is left alone. An endpoint ending in a slash is not trimmed, hence "//v1/info/".
TEST_F(Rest, UrlFromEndpointSpaceAndPath) {
  struct Case {
    std::string endpointSuffix, guid, path, wantPath;
  };
  const Case cases[] = {
      {"", "", "/info/", "/v1/info/"},
      {"", "space-guid-1", "/update/", "/v1/space-guid-1/update/"},
      {"/", "", "/info/", "//v1/info/"},
      {"/", "g", "/update/x/", "//v1/g/update/x/"},
      {"", "a/b 50%", "/update/", "/v1/a%2Fb%2050%25/update/"},
      {"", "g", "/update/x/?force=true", "/v1/g/update/x/?force=true"},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps the recorded requests separate, so exactly one is expected
    // below.
    LocalServer server(answering(200, ""));
    endpoint = server.url() + c.endpointSuffix;
    guid = c.guid;
    RequestResult result = call("GET", c.path);
    ASSERT_FALSE(result.error) << result.error->text();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, c.wantPath) << c.guid << " " << c.path;
  }
}

// The language sent is the part of the locale before the underscore, so "en_US" gives "en" and
// "fr" stays "fr". An empty locale sends no Accept-Language header, and Content-Type is present
// only when there is a body.
TEST_F(Rest, HeadersFollowTheSession) {
  struct Case {
    std::string locale;
    std::optional<std::string> data;
    std::string wantLanguage;  // "" for no header
  };
  const Case cases[] = {
      {"en_US", std::nullopt, "en"},
      {"fr", R"({"from_phase":1})", "fr"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    LocalServer server(answering(200, ""));
    endpoint = server.url();
    session.locale = c.locale;
    ASSERT_FALSE(call(c.data ? "PUT" : "GET", "/update/", {}, c.data).error);
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.get("Accept"), "application/json");
    // The token is hidden in the trace alone; the service must still receive it unchanged.
    EXPECT_EQ(seen.get("Authorization"), kToken);
    EXPECT_EQ(seen.has("Accept-Language"), !c.wantLanguage.empty()) << c.locale;
    EXPECT_EQ(seen.get("Accept-Language"), c.wantLanguage);
    EXPECT_EQ(seen.has("Content-Type"), c.data.has_value());
    if (c.data) {
      EXPECT_EQ(seen.get("Content-Type"), "application/json");
      EXPECT_EQ(seen.body, *c.data);
    }
  }
}

TEST_F(Rest, RecordsTravelAsCompactJsonAndComeBackDecoded) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/v1/space-guid-1/update/", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      // The request body is spliced into the answer as a JSON value, so a body that was empty or
      // malformed would also make the answer undecodable.
      res.set_content(R"({"_id":"d-1","label":"web","current_phase":1,"echo":)" + req.body + "}", "application/json");
    });
  });
  endpoint = server.url();
  model::CmdStep step{model::Phase::Rampup, model::Phase::Test, "normal"};
  const std::string body = requestBody(step).value();
  // Phases travel as numbers, Rampup as 1 and Test as 2, and there is no space between members.
  EXPECT_EQ(body, R"({"from_phase":1,"to_phase":2,"step_type":"normal"})");
  model::Deployment created;
  RequestResult result = call("POST", "/update/", decodeInto(created), body);
  ASSERT_FALSE(result.error);
  ASSERT_TRUE(result.response);
  // A 201 counts as success just as 200 does, and its body is decoded.
  EXPECT_EQ(result.response->statusCode, 201);
  EXPECT_EQ(server.requests().at(0).body, body);
  EXPECT_EQ(created.Id, "d-1");
  EXPECT_EQ(created.Label, "web");
  EXPECT_EQ(created.CurrentPhase, model::Phase::Rampup);
}

// When the body is an error record, its message alone becomes the error text. Status 401 adds the
// login hint on a new line, so without a message the text starts with that newline. A 500 record
// without a message gives an empty text that is still an error.
TEST_F(Rest, FailureStatusGivesTheServicesMessage) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {401, R"({"message":"token expired"})", "token expired\nMay need to perform 'cf login'"},
      {401, R"({"statusText":"Unauthorized"})", "\nMay need to perform 'cf login'"},
      {500, R"({"statusText":"Internal Server Error","exception":"NPE"})", ""},
      {409, R"({"message":"deployment is paused"})", "deployment is paused"},
  };
  for (const auto& c : cases) {
    LocalServer server(answering(c.status, c.body));
    endpoint = server.url();
    RequestResult result = call("PUT", "/update/d-1/action/step/", {}, std::string("{}"));
    // Presence is checked apart from the text because the text may be empty; testing the text
    // alone would mistake the 500 case for success.
    ASSERT_TRUE(result.error) << c.body;
    EXPECT_EQ(result.error->text(), c.want);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, c.status);
  }
}

TEST_F(Rest, FailureStatusWithoutErrorRecordDescribesTheAnswer) {
  // The raw answer fixes the headers and their order, which the exact comparison below needs.
  // Date, Connection and X-Cf-Requestid must drop out, and the two X-Backend lines must merge into
  // "one, two".
  RawServer server(
      "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nDate: Tue, 15 Dec 2026 06:00:00 GMT\r\n"
      "Connection: close\r\nX-Cf-Requestid: abc\r\nX-Backend: one\r\nX-Backend: two\r\nServer: svc\r\n\r\n");
  endpoint = server.url();
  // The temporary record lives until the end of this full expression, so it outlasts the call that
  // holds a reference to it. The decoder must not be kept for later use.
  RequestResult result = call("GET", "/update/missing/", decodeInto(*std::make_unique<model::Deployment>()));
  ASSERT_TRUE(result.error);
  // The empty body leaves nothing between "message = " and " (headers", which is why two spaces
  // stand together.
  EXPECT_EQ(result.error->text(), "Unexpected response using service endpoint (" + endpoint +
                                      "), error code = 404, message =  (headers = Content-Length: 0; "
                                      "X-Backend: one, two; Server: svc)");
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->statusCode, 404);
}

TEST_F(Rest, PlainTextFailureBodyIsQuoted) {
  LocalServer server([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 502;
      res.set_content("Bad Gateway", "text/plain");
    });
  });
  endpoint = server.url();
  RequestResult result = call("GET", "/info/");
  ASSERT_TRUE(result.error);
  // The body is not JSON, so it is quoted in the message. The content type was sent but is not
  // among the headers worth showing.
  EXPECT_THAT(result.error->text(), AllOf(HasSubstr("error code = 502, message = Bad Gateway (headers = "),
                                          Not(HasSubstr("Content-Type"))));
}

// At most 4096 bytes of a body are quoted, and "..." follows when something was left out. The
// limit counts bytes, but a valid UTF-8 character is never split: the cut moves back to where that
// character starts.
TEST_F(Rest, LongFailureBodyIsQuotedInPart) {
  // These 4092 bytes leave four before the limit. After "aa" a three-byte character would fill
  // bytes 4094 to 4096, one too many, so the cut falls at 4094; a four-byte character placed
  // directly at 4092 ends at 4095 and is kept.
  const std::string a4092(4092, 'a');
  std::string accents;
  // 2048 characters of two bytes each make exactly 4096 bytes, so this text is quoted whole. A
  // limit counted in characters would pass this case but fail the longer ones.
  for (int i = 0; i < 2048; ++i) accents += "\u00e9";
  struct Case {
    std::string name;
    std::string body;
    std::string quoted;
  };
  const Case cases[] = {
      {"4 KiB", std::string(4096, 'a'), std::string(4096, 'a')},
      {"4 KiB of two-byte characters", accents, accents},
      {"one byte more", std::string(4097, 'a'), std::string(4096, 'a') + "..."},
      {"a megabyte", std::string(1 << 20, 'a'), std::string(4096, 'a') + "..."},
      {"two-byte character across the cut", a4092 + "aaa\u00e9", a4092 + "aaa..."},
      {"two-byte character at the cut", a4092 + "aa\u00e9b", a4092 + "aa\u00e9..."},
      {"three-byte character across the cut", a4092 + "aa\u20ac!", a4092 + "aa..."},
      {"four-byte character across the cut", a4092 + "a\U0001F600!", a4092 + "a..."},
      {"four-byte character at the cut", a4092 + "\U0001F600!", a4092 + "\U0001F600..."},
      // Bytes that are not UTF-8 are shown as escapes.
      {"invalid bytes at the cut", a4092 + "aaa\xff\xff", a4092 + R"(aaa\xff...)"},
      {"stray continuation bytes at the cut", a4092 + "aa\x80\x80\x80", a4092 + R"(aa\x80\x80...)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Content-Length is the only header sent, which lets the complete error text be compared.
    RawServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(c.body.size()) +
                     "\r\n\r\n" + c.body);
    endpoint = server.url();
    RequestResult result = call("GET", "/info/");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), "Unexpected response using service endpoint (" + endpoint +
                                        "), error code = 500, message = " + c.quoted +
                                        " (headers = Content-Length: " + std::to_string(c.body.size()) + ")");
    ASSERT_TRUE(result.response);
    // Shortening affects the error text alone; the response still carries the whole body.
    EXPECT_EQ(result.response->body, c.body);
  }
}

TEST_F(Rest, NoContentNeedsNoDecoder) {
  LocalServer server(answering(204, ""));
  endpoint = server.url();
  // No decoder is passed, and the empty body of a 204 must not be treated as undecodable JSON.
  RequestResult result = call("DELETE", "/update/d-1/?force=true");
  EXPECT_FALSE(result.error);
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->statusCode, 204);
}

TEST_F(Rest, TransportFailureIsTheClientsError) {
  {
    // The server is destroyed at the end of this block while its URL is kept, so nothing listens
    // there when the request is made.
    RawServer gone("");
    endpoint = gone.url();
  }
  RequestResult result = call("GET", "/info/");
  EXPECT_FALSE(result.response);
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error->text(),
              StartsWith("GET " + endpoint + "/v1/space-guid-1/info/: Couldn't connect to server"));
  // The request is traced; nothing follows it.
  EXPECT_EQ(trace->writes().size(), 3u);
}

TEST_F(Rest, BodyThatBreaksOffIsAReadError) {
  // The header promises 50 bytes and only 7 arrive. Although the status is 200, the result holds
  // no response, and the error is about reading, not about JSON.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"_id\":");
  endpoint = server.url();
  model::Deployment deployment;
  RequestResult result = call("GET", "/update/d-1/", decodeInto(deployment));
  EXPECT_FALSE(result.response);
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error->text(), StartsWith("Error reading response body: Transferred a partial file"));
}

TEST_F(Rest, BodyPastTheLimitIsAReadError) {
  // The announced length is one byte over the limit, but only 7 bytes are sent. The error names
  // the limit and not a partial transfer, so the announced length is enough to refuse the body.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(service::kMaxBodyBytes + 1) +
                   "\r\n\r\n{\"_id\":");
  endpoint = server.url();
  model::Deployment deployment;
  RequestResult result = call("GET", "/update/d-1/", decodeInto(deployment));
  EXPECT_FALSE(result.response);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(), "Error reading response body: response body larger than 256 MiB");
}

TEST_F(Rest, TraceShowsTheExchangeWithTheTokenHidden) {
  LocalServer server(answering(200, R"({"version":"2"})"));
  endpoint = server.url();
  // Without a space or a locale the URL and the headers are at their shortest, which keeps the
  // expected text small.
  guid = "";
  session.locale = "";
  ASSERT_FALSE(call("GET", "/info/").error);
  const auto writes = trace->writes();
  // A completed exchange makes five writes: the curl line, the request heading and text, then the
  // response heading and text. Other tests count on this number.
  ASSERT_EQ(writes.size(), 5u);
  const std::string url = endpoint + "/v1/info/";
  // Two spaces stand before the URL because the place for the data is empty when there is no body.
  EXPECT_EQ(writes[0], "curl -s -L -X GET -H 'Accept: application/json' -H 'Authorization: [PRIVATE DATA HIDDEN]'  " +
                           url + "\n\n");
  EXPECT_THAT(writes[1], AllOf(StartsWith("REQUEST: ["), ::testing::EndsWith("]\n")));
  EXPECT_EQ(writes[2], "GET /v1/info/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                           "\r\nAccept: application/json\r\nAuthorization: [PRIVATE DATA HIDDEN]\r\n\r\n\n\n");
  EXPECT_THAT(writes[3], StartsWith("RESPONSE: ["));
  EXPECT_THAT(writes[4], AllOf(StartsWith("HTTP/1.1 200 OK\r\n"), HasSubstr("\r\nContent-Length: 15\r\n"),
                               ::testing::EndsWith("\r\n\r\n{\"version\":\"2\"}\n\n")));
}

TEST_F(Rest, NoTraceByteHoldsTheToken) {
  // Both a success and a failure are traced, since an answer with an error status must not bring
  // the token into the trace either.
  for (int status : {200, 401}) {
    LocalServer server(answering(status, R"({"message":"m"})"));
    endpoint = server.url();
    call("PUT", "/update/d-1/action/step/", {}, requestBody(model::CmdStep{}).value());
  }
  const auto writes = trace->writes();
  // Two exchanges of five writes each. The checks on single writes look at the first exchange, and
  // the search for the token covers both.
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_THAT(writes[0], HasSubstr("-H 'Authorization: [PRIVATE DATA HIDDEN]' -H 'Accept-Language: en' "
                                   "-H 'Content-Type: application/json' --data "
                                   "'{\"from_phase\":0,\"to_phase\":0,\"step_type\":\"\"}' http://"));
  EXPECT_THAT(writes[2], HasSubstr("\r\nAuthorization: [PRIVATE DATA HIDDEN]\r\n"));
  EXPECT_THAT(trace->text(), Not(HasSubstr("SECRET")));
  EXPECT_EQ(out_.str(), "");
}

// The data is wrapped in single quotes, inside which a shell expands nothing, so $HOME, backquotes
// and backslashes stay as they are. Only a single quote needs work: it closes the quoting, is
// written escaped, and opens it again. Data that is just one quote therefore becomes ''\'''.
TEST_F(Rest, TracedCurlLineGivesTheShellTheDataAsSent) {
  if (!testing_support::kPosix) GTEST_SKIP() << "the traced line is read back by /bin/sh, which Windows lacks";
  LocalServer server(answering(200, ""));
  endpoint = server.url();
  const std::string url = endpoint + "/v1/space-guid-1/update/d-1/";
  const std::string headers =
      "-H 'Accept: application/json' -H 'Authorization: [PRIVATE DATA HIDDEN]' -H 'Accept-Language: en' "
      "-H 'Content-Type: application/json'";
  struct Case {
    std::string data;
    std::string quoted;  // the data part as traced
  };
  // The last case is a body that is present but empty: it is traced as '' and still sends a
  // Content-Type, unlike a request without any body.
  const Case cases[] = {
      {R"({"description":"plain"})", R"('{"description":"plain"}')"},
      {R"({"description":"it's"})", R"('{"description":"it'\''s"}')"},
      {"'", R"(''\''')"},
      {"''x'", R"(''\'''\''x'\''')"},
      {R"(it'\''s)", R"('it'\''\'\'''\''s')"},
      {R"({"d":"$HOME `id` \"q\" \\ ; & | *"})", R"('{"d":"$HOME `id` \"q\" \\ ; & | *"}')"},
      {"", "''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // The server and the trace are shared by all cases, so the number of writes so far is the
    // index of this case's curl line.
    const size_t before = trace->writes().size();
    ASSERT_FALSE(call("PUT", "/update/d-1/", {}, c.data).error);
    const std::string line = trace->writes().at(before);
    EXPECT_EQ(line, "curl -s -L -X PUT " + headers + " --data " + c.quoted + " " + url + "\n\n");
    const std::vector<std::string> words = {"-s", "-L", "-X", "PUT",
                                            "-H", "Accept: application/json",
                                            "-H", "Authorization: [PRIVATE DATA HIDDEN]",
                                            "-H", "Accept-Language: en",
                                            "-H", "Content-Type: application/json",
                                            "--data", c.data, url};
    // "curl" itself is missing from the words because it is the name of the function that prints
    // them.
    EXPECT_EQ(shellWords(line), words);
    // The same data is checked at the server, so the traced line and the real request are shown to
    // agree.
    EXPECT_EQ(server.requests().back().body, c.data);
  }
}

// A request that cannot be made, or an answer that cannot be decoded, ends
// the command: its text goes to standard output as it stands, status 1.
TEST_F(Rest, RequestOrAnswerThatCannotBeHandledEndsTheCommand) {
  // Record decodes into a deployment, Plain passes no decoder, and List goes through
  // getDeploySummaries, which has its own way of reading members.
  enum class Call { Record, Plain, List };
  struct Case {
    std::string name;
    std::optional<std::string> answer;  // nothing: no server, the endpoint below
    std::string unreadableEndpoint;
    Call call;
    std::string text;
  };
  // In "not json" the leading n starts the literal null, so the o after it is the first wrong
  // character. 1e400 lies beyond the largest float64, about 1.8e308, and this one number ends the
  // whole list even though member "x" is readable.
  const Case cases[] = {
      {"undecodable answer", "not json", "", Call::Record,
       "Error umarshalling response body: invalid character 'o' in literal null (expecting 'u')\n"},
      {"unreadable endpoint", std::nullopt, "https://svc%zz.example.com", Call::Plain,
       "Error creating request: parse https://svc%zz.example.com/v1/space-guid-1/update/: invalid URL escape "
       "\"%zz\"\n"},
      {"list that is no object", "[]", "", Call::List,
       "Error umarshalling response body: json: cannot unmarshal array into Go value of type "
       "map[string]interface {}\n"},
      {"list member beyond float64", R"({"x":{"_id":"a"},"y":{"_id":"b","n":1e400}})", "", Call::List,
       "Error umarshalling response body: json: cannot unmarshal number 1e400 into Go value of type float64\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is optional so that the case with the unreadable endpoint starts none: it must
    // fail while the request is being created.
    std::optional<LocalServer> server;
    if (c.answer) {
      server.emplace(answering(200, *c.answer));
      endpoint = server->url();
    } else {
      endpoint = c.unreadableEndpoint;
    }
    model::Deployment deployment;
    std::optional<base::Ending> ending;
    if (c.call == Call::List) {
      KeyedSummaries<model::DeploySummary> kept(keepWhole);
      auto read = cmd.getDeploySummaries(session, kept);
      // This is the outer error, the ending of the command. An error reported by the service would
      // sit in the inner result and leave ending empty.
      if (!read) ending = read.error();
    } else {
      auto exchanged = cmd.doRequest(session, "GET", c.call == Call::Record ? "/update/d-1/" : "/update/",
                                     c.call == Call::Record ? decodeInto(deployment) : ResponseDecoder{}, std::nullopt);
      if (!exchanged) ending = exchanged.error();
    }
    ASSERT_TRUE(ending);
    EXPECT_EQ(*ending, base::Ending(1, c.text));
  }
  // The text is carried by the ending and must not have been written through the UI as well.
  EXPECT_EQ(out_.str(), "");
}

TEST(RestPieces, SanitizeHidesAuthorizationOnACopy) {
  auto request = service::NewRequest("PUT", "http://h/v1/x", std::string("{}"));
  ASSERT_TRUE(request);
  request->header.Add("Accept", "application/json");
  request->header.Add("Authorization", "secret");
  const service::Request hidden = sanitize(*request);
  EXPECT_EQ(hidden.method, "PUT");
  EXPECT_EQ(hidden.url, "http://h/v1/x");
  // The copy leaves out the body, while the checks below show that the original keeps both its
  // body and its real header.
  EXPECT_FALSE(hidden.body);
  EXPECT_EQ(hidden.header.Values("Authorization"), std::vector<std::string>{"[PRIVATE DATA HIDDEN]"});
  EXPECT_EQ(hidden.header.Get("Accept"), "application/json");
  EXPECT_EQ(request->header.Get("Authorization"), "secret");
  EXPECT_EQ(request->body, "{}");

  // With no Authorization there is nothing to hide, so the request comes back complete, body
  // included.
  request->header.Del("Authorization");
  EXPECT_EQ(sanitize(*request).body, "{}");
}

TEST(RestPieces, CurlHeadersAndMeaningfulHeaders) {
  service::Header h;
  h.Add("Accept", "application/json");
  h.Add("X-Multi", "a");
  h.Add("X-Multi", "b");
  service::Request request{"GET", "http://h/", h, std::nullopt};
  EXPECT_EQ(getHeadersForCurl(request), "-H 'Accept: application/json' -H 'X-Multi: a' -H 'X-Multi: b'");
  EXPECT_EQ(getHeadersForCurl(service::Request{}), "");

  service::Header quoted;
  quoted.Add("X-Note", "it's");
  quoted.Add("X-Note", "'");
  quoted.Add("X-It's", "v");
  const std::string pieces = getHeadersForCurl(service::Request{"GET", "http://h/", quoted, std::nullopt});
  // Quotes are escaped in header names as well as in values. For the value consisting of one
  // quote, the escaped quote is followed directly by the closing one, giving three quotes in a
  // row.
  EXPECT_EQ(pieces, R"(-H 'X-Note: it'\''s' -H 'X-Note: '\''' -H 'X-It'\''s: v')");
  if (testing_support::kPosix) {  // read back by /bin/sh, which Windows lacks
    EXPECT_EQ(shellWords("curl " + pieces),
              (std::vector<std::string>{"-H", "X-Note: it's", "-H", "X-Note: '", "-H", "X-It's: v"}));
  }

  service::Header answer;
  for (const char* name : {"Content-Type", "Date", "Connection", "X-Client-Ip", "X-Global-Transaction-Id",
                           "X-Cf-Requestid", "X-Multi", "Content-Length"}) {
    answer.Add(name, "v");
  }
  // The second X-Multi value is added after Content-Length but is shown with the first one, so the
  // result reads "v, w" at the earlier place.
  answer.Add("X-Multi", "w");
  EXPECT_EQ(renderMeaningfulHeaders(answer), "X-Multi: v, w; Content-Length: v");
  EXPECT_EQ(renderMeaningfulHeaders(service::Header{}), "");
  EXPECT_EQ(newRequestBody(std::nullopt), std::nullopt);
  EXPECT_EQ(newRequestBody(std::string("{}")), "{}");
}

// One byte outside the plain set is enough to quote the whole word: "?" does so in a URL with a
// query, and "***" in one with a masked password. A "%41" stays bare because the percent sign is
// in the set. The empty text has no byte outside it and comes back empty.
TEST(RestPieces, ShellWordQuotesWhatAShellWouldRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:8080/v1/g/update/web-v2/", "http://127.0.0.1:8080/v1/g/update/web-v2/"},
      {"https://u:p@h.example.com/v1/a=b,c+d%41@e:f_g.", "https://u:p@h.example.com/v1/a=b,c+d%41@e:f_g."},
      {"http://h/v1/g/update/x/?force=true", "'http://h/v1/g/update/x/?force=true'"},
      {"http://h/update/x&touch$IFS$HOME-PWNED&/", "'http://h/update/x&touch$IFS$HOME-PWNED&/'"},
      {"http://h/it's", R"('http://h/it'\''s')"},
      {"http://u:***@h/", "'http://u:***@h/'"},
      {"~/x", "'~/x'"},
      {"", ""},
  };
  for (const auto& [text, word] : cases) EXPECT_EQ(shellWord(text), word) << text;

  // Each byte a shell reads as more than itself, and one outside ASCII.
  for (const char special : std::string_view("?*[]&;$`()<>|!# \t\n\"'\\{}~^\x80")) {
    const std::string text = std::string("http://h/a") + special + "b";
    const std::string word = shellWord(text);
    EXPECT_TRUE(word.starts_with('\'')) << text;
    if (testing_support::kPosix) {  // read back by /bin/sh, which Windows lacks
      // The extra word shows that the quoting closes where it should: an unclosed quote would
      // swallow it, and an unquoted "&" or newline would cut it off from the command.
      EXPECT_EQ(shellWords("curl " + word + " end"), (std::vector<std::string>{text, "end"}));
    }
  }
}

// The label must remain one segment of the path, so "a/b" is sent as "a%2Fb" and cannot address a
// deeper path. Comma and semicolon are escaped too.
TEST_F(Rest, DeploymentByLabelOrIdEscapesTheArgument) {
  const std::pair<std::string, std::string> cases[] = {
      {"web-v2", "/v1/space-guid-1/update/web-v2/"},
      {"a/b", "/v1/space-guid-1/update/a%2Fb/"},
      {"50%", "/v1/space-guid-1/update/50%25/"},
      {"a,b;c", "/v1/space-guid-1/update/a%2Cb%3Bc/"},
  };
  for (const auto& [label, wantPath] : cases) {
    LocalServer server(answering(200, R"({"_id":"d-7","label":"web-v2","status":"PAUSED","current_phase":2})"));
    endpoint = server.url();
    auto [deployment, error] = lookup(label);
    EXPECT_FALSE(error);
    EXPECT_EQ(server.requests().at(0).path, wantPath);
    EXPECT_EQ(deployment.Id, "d-7");
    EXPECT_EQ(deployment.CurrentPhase, model::Phase::Test);
  }
}

TEST_F(Rest, DeploymentByLabelOrIdPassesTheErrorOn) {
  LocalServer server(answering(404, R"({"message":"no deployment named nope"})"));
  endpoint = server.url();
  auto [deployment, error] = lookup("nope");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "no deployment named nope");
  // On an error the deployment is left empty, so callers must look at the error before using it.
  EXPECT_EQ(deployment.Id, "");
}

TEST_F(Rest, DeploySummariesFromEveryMember) {
  struct Case {
    std::string body;
    std::vector<std::string> ids;
  };
  // A JSON null reads as an empty list. A member that is no object, such as 5, is not skipped: it
  // keeps its place as a record with an empty id.
  const Case cases[] = {
      {"{}", {}},
      {"null", {}},
      {R"({"x":{"_id":"a"},"y":{"_id":"b"},"z":{"_id":"c"}})", {"a", "b", "c"}},
      {R"({"x":5,"y":{"_id":"b"}})", {"", "b"}},
      // A repeated key keeps its first place and takes the last value.
      {R"({"x":{"_id":"a"},"y":{"_id":"b"},"x":{"_id":"c"}})", {"c", "b"}},
  };
  for (const auto& c : cases) {
    LocalServer server(answering(200, c.body));
    endpoint = server.url();
    auto read = summaries();
    ASSERT_TRUE(read) << read.error().text();
    std::vector<std::string> ids;
    for (const auto& s : *read) ids.push_back(s.Id);
    EXPECT_EQ(ids, c.ids) << c.body;
    EXPECT_EQ(server.requests().at(0).path, "/v1/space-guid-1/update/");
  }
}

// A member that only partly fits is kept. "Test" is text where a number belongs, so the phase
// stays at Initial while the other fields are filled, and 2.0 is accepted as the integer 2.
TEST_F(Rest, DeploySummaryKeepsWhatDecodesAndLargeDurations) {
  LocalServer server(answering(200, R"({"k":{"_id":"a","label":"web","current_phase":"Test",
      "group_A":{"label":"web-v1","current_size":3},
      "phases":[{"id":1,"desired_duration":1000000},{"id":2,"desired_duration":2.0}]}})"));
  endpoint = server.url();
  auto read = summaries();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  const model::DeploySummary& s = read->front();
  EXPECT_EQ(s.Id, "a");
  EXPECT_EQ(s.Label, "web");
  EXPECT_EQ(s.CurrentPhase, model::Phase::Initial);
  EXPECT_EQ(s.GroupA.Label, "web-v1");
  EXPECT_EQ(s.GroupA.CurrentSize, 3);
  ASSERT_EQ(s.Phases.size(), 2u);
  EXPECT_EQ(s.Phases[0].DesiredDuration, 1000000);
  EXPECT_EQ(s.Phases[1].DesiredDuration, 2);
}

// Members are read as generic values first: numbers pass through float64
// and a repeated key inside a member keeps its last value.
TEST_F(Rest, DeploySummaryMembersTakeTheGenericDetour) {
  LocalServer server(answering(200, R"({"k":{"_id":"a","_id":"b","current_phase":9007199254740993,
      "phases":[{"id":1,"desired_duration":1e2}],"group_A":{"label":"x","current_size":3.0}}})"));
  endpoint = server.url();
  auto read = summaries();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  const model::DeploySummary& s = read->front();
  EXPECT_EQ(s.Id, "b");
  // The number sent is 2^53 + 1, which float64 cannot hold; it rounds to 2^53, one less. Reading
  // it straight into an integer would keep the last digit and fail here.
  EXPECT_EQ(s.CurrentPhase.value, 9007199254740992);
  ASSERT_EQ(s.Phases.size(), 1u);
  // 1e2 and 3.0 are whole numbers once they are float64, so they fit integer fields despite how
  // they are written.
  EXPECT_EQ(s.Phases[0].DesiredDuration, 100);
  EXPECT_EQ(s.GroupA.CurrentSize, 3);
}

TEST_F(Rest, DeploySummariesPassTheErrorOn) {
  LocalServer server(answering(401, R"({"message":"expired"})"));
  endpoint = server.url();
  auto read = summaries();
  ASSERT_FALSE(read);
  // The login hint for status 401 is added here as well, and the failure arrives as an ordinary
  // error, not as an ending of the command.
  EXPECT_EQ(read.error().text(), "expired\nMay need to perform 'cf login'");
}

}  // namespace
}  // namespace commands
