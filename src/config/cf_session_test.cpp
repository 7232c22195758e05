#include "config/cf_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"

namespace config {
namespace {

using testing_support::kFilesHaveModes;
using testing_support::nativePath;
using testing_support::ScopedEnv;
using testing_support::ScopedHome;
using testing_support::TempDir;

// Binary mode keeps the bytes as stored, so comparisons see the file's own line endings. A file
// that cannot be opened gives an empty string, not a failure.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads a file from the vectors directory named by the SORVANE_VECTORS_DIR macro. The function can
// share its name with the container because the container is written std::vector throughout.
std::string vector(const std::string& name) { return readWhole(std::string(SORVANE_VECTORS_DIR) + "/" + name); }

// The mask keeps the set-user-ID, set-group-ID and sticky bits too, so a match with 0600 also
// proves those are clear. A path that cannot be examined gives 0, which matches none of the
// expected modes.
unsigned modeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class CFSessionTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.str() + "/.cf/config.json"; }
  void writeFile(const std::string& content) { dir.write(".cf/config.json", content); }
  CFSession open() { return CFSession(path()); }

  TempDir dir;
};

TEST_F(CFSessionTest, FileLivesUnderCfHomeElseHome) {
  ScopedHome home("/home/h");
  struct Case {
    std::optional<std::string> cfHome;
    std::string expected;
  };
  // An empty CF_HOME counts as unset, so the home directory is used, and a trailing slash is not
  // doubled: "/work/cf/" and "/work/cf" give the same path.
  const Case cases[] = {
      {std::nullopt, "/home/h/.cf/config.json"},
      {"", "/home/h/.cf/config.json"},
      {"/work/cf", "/work/cf/.cf/config.json"},
      {"/work/cf/", "/work/cf/.cf/config.json"},
  };
  for (const auto& c : cases) {
    ScopedEnv cfHome("CF_HOME", c.cfHome);
    // The fallback label tells an unset variable from an empty one when a case fails.
    EXPECT_EQ(CFSessionFilePath(), nativePath(c.expected)) << c.cfHome.value_or("(unset)");
  }
}

TEST_F(CFSessionTest, ReadsTheLoggedInExample) {
  writeFile(vector("cf_config_example_logged_in.json"));
  CFSession s = open();
  EXPECT_EQ(s.ApiEndpoint(), "https://api.sys.example.com");
  EXPECT_EQ(s.ApiVersion(), "2.54.0");
  EXPECT_EQ(s.AuthenticationEndpoint(), "https://login.sys.example.com");
  EXPECT_EQ(s.LoggregatorEndpoint(), "wss://loggregator.sys.example.com:4443");
  EXPECT_EQ(s.DopplerEndpoint(), "wss://doppler.sys.example.com:4443");
  EXPECT_EQ(s.UaaEndpoint(), "https://uaa.sys.example.com");
  EXPECT_TRUE(s.AccessToken().starts_with("bearer eyJ"));
  EXPECT_EQ(s.RefreshToken(), "fake-refresh-token-0000000000000000-r");
  const OrganizationRecord org = s.OrganizationFields();
  EXPECT_EQ(org.Guid, "aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_EQ(org.Name, "example-org");
  EXPECT_EQ(org.QuotaDefinition, (QuotaRecord{"default", 102400, -1, 1000, 100, true}));
  EXPECT_EQ(s.SpaceFields(), (SpaceRecord{"bbbbbbbb-0000-4000-8000-000000000002", "development", true}));
  EXPECT_TRUE(s.HasAPIEndpoint());
  EXPECT_TRUE(s.IsLoggedIn());
  EXPECT_TRUE(s.HasOrganization());
  EXPECT_TRUE(s.HasSpace());
  EXPECT_EQ(s.Username(), "jane.doe@example.com");
  EXPECT_EQ(s.UserEmail(), "jane.doe@example.com");
  EXPECT_EQ(s.UserGuid(), "11111111-2222-3333-4444-555555555555");
  EXPECT_TRUE(s.Load());
}

TEST_F(CFSessionTest, ReadsTheApiOnlyExample) {
  writeFile(vector("cf_config_example_api_only.json"));
  CFSession s = open();
  EXPECT_TRUE(s.HasAPIEndpoint());
  EXPECT_FALSE(s.IsLoggedIn());
  EXPECT_FALSE(s.HasOrganization());
  EXPECT_FALSE(s.HasSpace());
  EXPECT_EQ(s.Username(), "");
  EXPECT_EQ(s.UserGuid(), "");
  EXPECT_TRUE(s.Load());
}

TEST_F(CFSessionTest, ChecksNeedBothParts) {
  struct Case {
    std::string content;
    bool api, loggedIn, org, space;
  };
  // An endpoint needs both Target and ApiVersion, and an organization or space needs both Guid and
  // Name; in the fourth case each has just one of the two, so both checks fail. A login needs the
  // access token alone, and "bearer x" counts although it has no payload to decode.
  const Case cases[] = {
      {R"({"Target":"https://api.example.com"})", false, false, false, false},
      {R"({"ApiVersion":"2.54.0"})", false, false, false, false},
      {R"({"AccessToken":"bearer x"})", false, true, false, false},
      {R"({"OrganizationFields":{"Guid":"g"},"SpaceFields":{"Name":"n"}})", false, false, false, false},
      {R"({"OrganizationFields":{"Guid":"g","Name":"o"},"SpaceFields":{"Guid":"g","Name":"s"}})", false, false,
       true, true},
  };
  for (const auto& c : cases) {
    writeFile(c.content);
    // A new session per case makes sure the answers come from the file just written, not from
    // anything an earlier session kept.
    CFSession s = open();
    EXPECT_EQ(s.HasAPIEndpoint(), c.api) << c.content;
    EXPECT_EQ(s.IsLoggedIn(), c.loggedIn) << c.content;
    EXPECT_EQ(s.HasOrganization(), c.org) << c.content;
    EXPECT_EQ(s.HasSpace(), c.space) << c.content;
  }
}

TEST_F(CFSessionTest, KeysMatchWithoutRegardToCase) {
  writeFile(R"({"TARGET":"https://api.example.com","APIVersion":"2.60.0",)"
            R"("OrganizationFields":{"GUID":"og","Name":"org"},"spacefields":{"GUID":"sg","NAME":"dev"}})");
  CFSession s = open();
  EXPECT_TRUE(s.HasAPIEndpoint());
  EXPECT_EQ(s.ApiVersion(), "2.60.0");
  EXPECT_EQ(s.OrganizationFields().Guid, "og");
  EXPECT_EQ(s.SpaceFields().Name, "dev");
  EXPECT_TRUE(s.Load());
}

TEST_F(CFSessionTest, MissingFileIsAnEmptySession) {
  CFSession s = open();
  EXPECT_TRUE(s.Load());
  EXPECT_FALSE(s.HasAPIEndpoint());
  EXPECT_FALSE(s.IsLoggedIn());
  EXPECT_EQ(s.ApiEndpoint(), "");
  EXPECT_EQ(s.Username(), "");
}

// The error is the load's, whether Load or a question read the file first,
// and stays the same once the file changes.
TEST_F(CFSessionTest, BadFileIsAnErrorWithoutTheToken) {
  struct Case {
    std::string content;
    std::string reason;  // after "PATH: "
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"[]", "json: cannot unmarshal array into Go value of type core_config.Data"},
      {R"("text")", "json: cannot unmarshal string into Go value of type core_config.Data"},
      {R"({"AccessToken":"bearer secret-token","Target":5})",
       "json: cannot unmarshal number into Go value of type string"},
      {R"({"AccessToken":"bearer secret-token","SpaceFields":"dev"})",
       "json: cannot unmarshal string into Go value of type models.SpaceFields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    for (bool questionFirst : {false, true}) {
      writeFile(c.content);
      CFSession s = open();
      if (questionFirst) s.IsLoggedIn();
      auto loaded = s.Load();
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().text(), path() + ": " + c.reason);
      EXPECT_EQ(loaded.error().text().find("secret-token"), std::string::npos);
      writeFile("{}");
      EXPECT_EQ(s.Load(), loaded);
    }
  }
}

TEST_F(CFSessionTest, WrongTypeKeepsTheOtherKeys) {
  writeFile(R"({"Target":"https://api.example.com","SpaceFields":"dev","ApiVersion":"2.54.0"})");
  CFSession s = open();
  EXPECT_FALSE(s.Load());
  EXPECT_TRUE(s.HasAPIEndpoint());
  EXPECT_EQ(s.SpaceFields(), SpaceRecord{});
}

// Parses the token vectors file; the outcome of the URL-safe vector is ours
// (its payload decodes), not the standard-alphabet-only one recorded there.
struct TokenCase {
  std::string id;
  std::string token;
  TokenInfo expected;
};

// Lookups go through at(), which throws on a missing key, so a vectors file of another shape fails
// the test instead of giving blank cases.
std::vector<TokenCase> tokenVectors() {
  const auto file = base::json::Value::parse(vector("cf_access_token_vectors.json"));
  std::vector<TokenCase> cases;
  for (const auto& v : file.at("vectors")) {
    TokenCase c{v.at("id").get<std::string>(), v.at("access_token").get<std::string>(),
                TokenInfo{v.at("user_name").get<std::string>(), v.at("email").get<std::string>(),
                          v.at("user_id").get<std::string>()}};
    // The whole expected record is replaced, because a payload that decodes supplies the email and
    // user id as well as the name.
    if (c.id == "url-safe-characters") c.expected = TokenInfo{"u0>>>???@example.com", "e", "id"};
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(TokenInfoTest, Vectors) {
  const auto cases = tokenVectors();
  // The lower bound keeps a shortened vectors file from passing with little or nothing tested.
  ASSERT_GE(cases.size(), 13u);
  for (const auto& c : cases) EXPECT_EQ(tokenInfoFromAccessToken(c.token), c.expected) << c.id;
}

TEST(TokenInfoTest, EitherAlphabetWithOrWithoutPadding) {
  // {"user_name":"u0>>>???@example.co"}: characters that differ between the
  // two alphabets, and one padding character when padded.
  const std::string urlSafe = "eyJ1c2VyX25hbWUiOiJ1MD4-Pj8_P0BleGFtcGxlLmNvIn0";
  const std::string standard = "eyJ1c2VyX25hbWUiOiJ1MD4+Pj8/P0BleGFtcGxlLmNvIn0";
  const std::string user = "u0>>>???@example.co";
  struct Case {
    std::string payload;
    std::string user;
  };
  // The 35 bytes of the payload take 47 characters, 3 modulo 4, so one "=" completes the last
  // group and two are too many. With the name ending in ".c" there are 34 bytes and 46 characters,
  // which take two. Cutting two characters from 47 leaves 45, the impossible length.
  const Case cases[] = {
      {urlSafe, user},
      {standard, user},
      {standard + "=", user},
      {urlSafe + "=", user},
      {"eyJ1c2VyX25hbWUiOiJ1MD4+Pj8/P0BleGFtcGxlLmMifQ", "u0>>>???@example.c"},
      {"eyJ1c2VyX25hbWUiOiJ1MD4+Pj8/P0BleGFtcGxlLmMifQ==", "u0>>>???@example.c"},
      {standard + "==", ""},              // too much padding
      {standard.substr(2), ""},           // length 1 modulo 4: no whole byte
      {"eyJ1c2VyX25hbWUiOiJ*In0", ""},    // not base64
      {"", ""},
      {"bnVsbA", ""},                     // null
      {"WzFd", ""},                       // [1]
      {"eyJ1c2VyX25hbWUiOg", ""},         // {"user_name": cut short
  };
  for (const auto& c : cases) {
    // The header "h" is one character long and so not decodable itself; the cases pass only if the
    // middle part alone is decoded. Bad payloads give an empty name rather than an error.
    const TokenInfo info = tokenInfoFromAccessToken("bearer h." + c.payload + ".sig");
    EXPECT_EQ(info.Username, c.user) << c.payload;
  }
}

TEST_F(CFSessionTest, WritersReplaceOnlyTheirKeys) {
  writeFile(R"({"ConfigVersion":3,"Target":"https://old.example.com","AsyncTimeout":1048576,)"
            R"("SpaceFields":{"GUID":"old","Name":"old","AllowSSH":true},"Locale":"fr-FR"})");
  CFSession s = open();
  EXPECT_TRUE(s.SetApiEndpoint("https://api.example.com"));
  EXPECT_TRUE(s.SetAuthenticationEndpoint("https://login.example.com"));
  EXPECT_TRUE(s.SetLoggregatorEndpoint("wss://loggregator.example.com"));
  EXPECT_TRUE(s.SetDopplerEndpoint("wss://doppler.example.com"));
  EXPECT_TRUE(s.SetUaaEndpoint("https://uaa.example.com"));
  EXPECT_TRUE(s.SetAccessToken("bearer t"));
  EXPECT_TRUE(s.SetRefreshToken("r"));
  EXPECT_TRUE(s.SetOrganizationFields(OrganizationRecord{"og", "org", QuotaRecord{"q", 1048576, -1, 10, 20, false}}));
  EXPECT_TRUE(s.SetSpaceFields(SpaceRecord{"sg", "dev", false}));
  EXPECT_EQ(s.ApiEndpoint(), "https://api.example.com");
  EXPECT_EQ(s.SpaceFields().Guid, "sg");

  const std::string written = readWhole(path());
  EXPECT_TRUE(written.starts_with("{\n  \"ConfigVersion\": 3,\n  \"Target\": \"https://api.example.com\",\n"
                                  "  \"AsyncTimeout\": 1048576,\n"))
      << written;
  EXPECT_NE(written.find("\"Locale\": \"fr-FR\""), std::string::npos);
  EXPECT_NE(written.find("\"memory_limit\": 1048576"), std::string::npos);

  CFSession reread = open();
  EXPECT_EQ(reread.ApiEndpoint(), "https://api.example.com");
  EXPECT_EQ(reread.AuthenticationEndpoint(), "https://login.example.com");
  EXPECT_EQ(reread.LoggregatorEndpoint(), "wss://loggregator.example.com");
  EXPECT_EQ(reread.DopplerEndpoint(), "wss://doppler.example.com");
  EXPECT_EQ(reread.UaaEndpoint(), "https://uaa.example.com");
  EXPECT_EQ(reread.AccessToken(), "bearer t");
  EXPECT_EQ(reread.RefreshToken(), "r");
  EXPECT_EQ(reread.OrganizationFields().QuotaDefinition.MemoryLimit, 1048576);
  EXPECT_EQ(reread.SpaceFields(), (SpaceRecord{"sg", "dev", false}));

  EXPECT_TRUE(reread.ClearSession());
  CFSession cleared = open();
  EXPECT_EQ(cleared.ApiEndpoint(), "https://api.example.com");
  EXPECT_FALSE(cleared.IsLoggedIn());
  EXPECT_EQ(cleared.RefreshToken(), "");
  EXPECT_FALSE(cleared.HasOrganization());
  EXPECT_FALSE(cleared.HasSpace());
}

// Written twice, a negative zero stays as Go writes it.
TEST_F(CFSessionTest, WritersKeepANegativeZero) {
  writeFile(R"({"Kept":-0,"Float":-0.0})");
  for (const char* guid : {"first", "second"}) {
    EXPECT_TRUE(open().SetSpaceFields(SpaceRecord{guid, "dev", false}));
    const std::string written = readWhole(path());
    EXPECT_NE(written.find("\"Kept\": -0,"), std::string::npos) << written;
    EXPECT_NE(written.find("\"Float\": -0,"), std::string::npos) << written;
  }
}

TEST_F(CFSessionTest, WriterCreatesAMissingFile) {
  CFSession s = open();
  EXPECT_TRUE(s.SetApiEndpoint("https://api.example.com"));
  EXPECT_EQ(readWhole(path()), "{\n  \"Target\": \"https://api.example.com\"\n}");
  if (kFilesHaveModes) {
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(dir.str() + "/.cf"), 0700u);
  }
}

// Go reads a number out of nlohmann's range, and bytes that are not UTF-8,
// which leave the session usable but the document not: the file is kept.
TEST_F(CFSessionTest, WriterLeavesAFileItCannotKeepAlone) {
  const std::string unkept = " was not saved: its content could not be read as a JSON object";
  struct Case {
    std::string content;
    bool loads;
  };
  const Case cases[] = {
      {"{broken", false},
      {R"({"Big":1e400,"Target":"https://api.example.com"})", true},
      {"{\"Bad\":\"\xff\",\"Target\":\"https://api.example.com\"}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile(c.content);
    CFSession s = open();
    EXPECT_EQ(bool(s.Load()), c.loads);
    EXPECT_EQ(s.ApiEndpoint(), c.loads ? "https://api.example.com" : "");
    auto set = s.SetAccessToken("bearer secret-token");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().text(), path() + unkept);
    EXPECT_EQ(s.AccessToken(), "bearer secret-token");
    EXPECT_EQ(readWhole(path()), c.content);
  }
}

// The writers keep the document as nlohmann reads it (but for a negative
// zero): numbers as written, a repeated key in its first place with its
// last value.
TEST(SessionDocument, ReadsAsNlohmannDoes) {
  const std::string same[] = {
      R"({"b":1,"a":[18446744073709551615,-9223372036854775808,1.50,2e-3,"s\u00e9",true,null,{},[]]})",
      R"({"k":1,"j":{"x":[1]},"k":{"y":2},"K":3})",
      R"( { "nested" : { "deeper" : [ { } , [ [ ] ] ] } } )",
  };
  for (const auto& text : same) {
    auto document = parseSessionDocument(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(document->dump(), base::json::Value::parse(text).dump()) << text;
  }
  EXPECT_EQ(parseSessionDocument("null")->dump(), "{}");
  // But for a negative zero, which Go keeps as the float -0: the integer 0
  // of nlohmann's reading would be written back as "0".
  for (const std::string text : {R"({"k":-0})", R"({"k":-0.0})", R"({"k":-0e5})"}) {
    auto document = parseSessionDocument(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(base::json::Encode(*document), R"({"k":-0})") << text;
  }
  EXPECT_EQ(base::json::Encode(*parseSessionDocument(R"({"k":0,"j":-1,"i":0.0})")), R"({"k":0,"j":-1,"i":0})");
  // nlohmann refuses a number out of range and bytes that are not UTF-8.
  const std::string refused[] = {"[]", "\"text\"", "{", "{\"k\":1e400}", "{\"k\":\"\xff\"}"};
  for (const auto& text : refused) EXPECT_FALSE(parseSessionDocument(text)) << text;
}

// A member nested `depth` levels deep, inside the session's object.
std::string withDeepMember(size_t depth) {
  // Depth 2 gives "Unused":[[]]. The keys the tests ask for come after the brackets, so they are
  // found only if the reader gets past the whole nest.
  return R"({"Unused":)" + std::string(depth, '[') + std::string(depth, ']') +
         R"(,"Target":"https://api.example.com","ApiVersion":"2.54.0"})";
}

// Go's decoder refuses nesting past 10,000 levels; deeper files are
// malformed ones, and never built into a value, whose copies and
// destruction would recurse as deep.
TEST_F(CFSessionTest, NestingIsCappedWhereGoCapsIt) {
  struct Case {
    const char* name;
    size_t depth;  // of the unused member; the session's object adds one
    bool decodes;
  };
  const Case cases[] = {
      {"at the limit", base::json::kMaxDepth - 1, true},
      {"one past the limit", base::json::kMaxDepth, false},
      {"far past the limit", 150000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(withDeepMember(c.depth));
    CFSession s = open();
    EXPECT_EQ(s.HasAPIEndpoint(), c.decodes);
    EXPECT_EQ(s.ApiVersion(), c.decodes ? "2.54.0" : "");
    auto loaded = s.Load();
    if (c.decodes) {
      EXPECT_TRUE(loaded);
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().text(), path() + ": invalid character '[' exceeded max depth");
    }
  }
}

// Indented, a member at the limit takes hundreds of megabytes: more than
// the reader takes, so it is not written, and the file stays as it was.
TEST_F(CFSessionTest, WriterKeepsAFileWithADeepMember) {
  const std::string content = withDeepMember(base::json::kMaxDepth - 1);
  writeFile(content);
  CFSession s = open();
  auto set = s.SetSpaceFields(SpaceRecord{"sg", "dev", false});
  EXPECT_TRUE(s.Load());
  EXPECT_EQ(s.SpaceFields().Guid, "sg");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), "write " + path() + ": file too large");
  EXPECT_EQ(readWhole(path()), content);

  writeFile(withDeepMember(base::json::kMaxDepth));
  CFSession past = open();
  set = past.SetSpaceFields(SpaceRecord{"sg", "dev", false});
  EXPECT_FALSE(past.Load());
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), path() + " was not saved: its content could not be read as a JSON object");
}

}  // namespace
}  // namespace config
