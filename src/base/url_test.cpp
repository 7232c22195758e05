#include "base/url.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(PathEscape, KeepsPlainSegmentsAndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"web-v2", "web-v2"},
      {"5f1d2c3b-0a9e-4c1d-8f00-123456789abc", "5f1d2c3b-0a9e-4c1d-8f00-123456789abc"},
      {"a/b", "a%2Fb"},
      {"50%", "50%25"},
      {"a b", "a%20b"},
      {"x?y#z", "x%3Fy%23z"},
      {"..", ".."},
      {"é", "%C3%A9"},
      {"a:b@c=e&f+g$i~j", "a:b@c=e&f+g$i~j"},
      {"a,b;c", "a%2Cb%3Bc"},
      {";,", "%3B%2C"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PathEscape(in), out) << in;
}

TEST(ParseURL, SplitsTheParts) {
  struct Case {
    std::string in, scheme, host, path, opaque, query, fragment;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/", "http", "127.0.0.1:8080", "/", "", "", ""},
      {"HTTPS://Sorvane.Example.com", "https", "Sorvane.Example.com", "", "", "", ""},
      {"https://u:p@h.example.com:443/a%20b?x=1#frag%21", "https", "h.example.com:443", "/a b", "", "x=1", "frag!"},
      {"localhost:8080", "localhost", "", "", "8080", "", ""},
      {"127.0.0.1:8080", "", "", "127.0.0.1:8080", "", "", ""},
      {"sorvane.example.com", "", "", "sorvane.example.com", "", "", ""},
      {"//h.example.com/p", "", "h.example.com", "/p", "", "", ""},
      {"///p", "", "", "///p", "", "", ""},
      {"mailto:a@b", "mailto", "", "", "a@b", "", ""},
      {"*", "", "", "*", "", "", ""},
      {"", "", "", "", "", "", ""},
      {"a+b.c-d:x", "a+b.c-d", "", "", "x", "", ""},
      {"1http://x", "", "", "1http://x", "", "", ""},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u) << c.in << ": " << u.error().text();
    EXPECT_EQ(u->Scheme, c.scheme) << c.in;
    EXPECT_EQ(u->Host, c.host) << c.in;
    EXPECT_EQ(u->Path, c.path) << c.in;
    EXPECT_EQ(u->Opaque, c.opaque) << c.in;
    EXPECT_EQ(u->RawQuery, c.query) << c.in;
    EXPECT_EQ(u->Fragment, c.fragment) << c.in;
  }
}

TEST(ParseURL, UserInfo) {
  auto u = ParseURL("http://us%40er:pa:ss@h/");
  ASSERT_TRUE(u);
  ASSERT_TRUE(u->User.has_value());
  EXPECT_EQ(u->User->username, "us@er");
  EXPECT_EQ(u->User->password, "pa:ss");
  EXPECT_TRUE(u->User->passwordSet);
  auto nameOnly = ParseURL("http://me@h/");
  ASSERT_TRUE(nameOnly && nameOnly->User);
  EXPECT_EQ(nameOnly->User->username, "me");
  EXPECT_FALSE(nameOnly->User->passwordSet);
  EXPECT_FALSE(ParseURL("http://h/")->User.has_value());
}

TEST(PasswordHidden, OnlyThePasswordOfTheUserInformation) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user:secret@127.0.0.1:8080", "http://user:***@127.0.0.1:8080"},
      {"https://user:secret@h/v1/g/update/?force=true", "https://user:***@h/v1/g/update/?force=true"},
      {"http://us%40er:pa:ss@h/", "http://us%40er:***@h/"},
      {"http://user:p@ss@h/", "http://user:***@h/"},
      {"http://user:@h/", "http://user:***@h/"},
      {"http://:secret@h/", "http://:***@h/"},
      {"http://user:secret@h:bad port/%zz", "http://user:***@h:bad port/%zz"},
      {"http://user@h/", "http://user@h/"},
      {"http://h/a:b@c", "http://h/a:b@c"},
      {"http://h?a:b@c", "http://h?a:b@c"},
      {"http://h#a:b@c", "http://h#a:b@c"},
      {"mailto:a:b@c", "mailto:a:b@c"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withPasswordHidden(in), out) << in;

  const std::string url = "http://user:secret@h/x";
  EXPECT_EQ(hidePasswordOf("GET " + url + ": stopped, user:secret@ again", url),
            "GET http://user:***@h/x: stopped, user:***@ again");
  EXPECT_EQ(hidePasswordOf("secret alone stays", url), "secret alone stays");
  EXPECT_EQ(hidePasswordOf("user:secret@h", "http://h/"), "user:secret@h");
}

TEST(ParseURL, GoErrorTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {":x", "parse :x: missing protocol scheme"},
      {"://h.example.com", "parse ://h.example.com: missing protocol scheme"},
      {"http://h/%zz", "parse http://h/%zz: invalid URL escape \"%zz\""},
      {"http://h/a%2", "parse http://h/a%2: invalid URL escape \"%2\""},
      {"http://h/%", "parse http://h/%: invalid URL escape \"%\""},
      {"http://h%41.example.com/", "parse http://h%41.example.com/: hexadecimal escape in host"},
      {"http://u%zz@h/", "parse http://u%zz@h/: invalid URL escape \"%zz\""},
      {":x#frag", "parse :x: missing protocol scheme"},
      {"http://h/#%zz", "parse http://h/#%zz: invalid URL escape \"%zz\""},
  };
  for (const auto& [in, error] : cases) {
    auto u = ParseURL(in);
    ASSERT_FALSE(u) << in;
    EXPECT_EQ(u.error().text(), error);
  }
}

}  // namespace
}  // namespace base
