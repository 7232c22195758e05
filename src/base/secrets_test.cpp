/*
 * Exercises the secret filter on whole texts, on cuts inside a text and on text that arrives in
 * pieces. The hidden token is one value shared by the whole process, so the fixture sets it before
 * a test and clears it afterwards. A test that calls hideAccessToken itself replaces that value
 * for the checks that follow. Expected cuts are computed from the token's length, 38 bytes, and
 * the 7 bytes of "bearer ".
 */
#include "base/secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

constexpr std::string_view kToken = "eyJhbGciOiJSUzI1NiJ9.payload.signature";

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override { hideAccessToken(std::string("bearer ") + std::string(kToken)); }
  void TearDown() override { hideAccessToken(""); }
};

TEST_F(SecretsTest, HidesTheTokenInEitherForm) {
  const std::string t(kToken);
  struct Case {
    std::string text;
    std::string expected;
  };
  // "bearer" without its space is not part of the secret, so it stays in front of the hidden
  // token. A 10-byte start of the token is left readable.
  const Case cases[] = {
      {"no secret here", "no secret here"},
      {t, "[PRIVATE DATA HIDDEN]"},
      {"Authorization: bearer " + t + "\n", "Authorization: [PRIVATE DATA HIDDEN]\n"},
      {"Authorization: Bearer " + t, "Authorization: [PRIVATE DATA HIDDEN]"},
      {"{\"message\":\"" + t + "\"}", "{\"message\":\"[PRIVATE DATA HIDDEN]\"}"},
      {t + t + " and bearer" + t, "[PRIVATE DATA HIDDEN][PRIVATE DATA HIDDEN] and bearer[PRIVATE DATA HIDDEN]"},
      {t.substr(0, 10) + " is only a part", t.substr(0, 10) + " is only a part"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hideSecrets(c.text), c.expected) << c.text;
  }
}

// An escape just before the token ("\uDAD" followed by "eyJ...") takes the
// token's leading hex digits: what is shown is the token less up to four
// bytes, and that is hidden too. Less than that is a part, not the token.
TEST_F(SecretsTest, TheTokenLessTheBytesAnEscapeTookIsHidden) {
  const std::string t(kToken);
  struct Case {
    std::string text;
    std::string expected;
  };
  // The filter searches for the token from its fifth byte on, then walks back over whichever of
  // the first four bytes are there. "yJh" is therefore swallowed, while a text lacking the fifth
  // or the last byte does not match. "bearer " is hidden along only when all four leading bytes
  // are present.
  const Case cases[] = {
      {"\uFFFD" + t.substr(1), "\uFFFD[PRIVATE DATA HIDDEN]"},
      {"x" + t.substr(4) + "y", "x[PRIVATE DATA HIDDEN]y"},
      {t.substr(2) + t, "[PRIVATE DATA HIDDEN][PRIVATE DATA HIDDEN]"},
      {"bearer " + t.substr(3), "bearer [PRIVATE DATA HIDDEN]"},
      {"bearer " + t, "[PRIVATE DATA HIDDEN]"},
      {"yJh" + t.substr(4), "[PRIVATE DATA HIDDEN]"},
      {t.substr(5), t.substr(5)},
      {t.substr(0, t.size() - 1), t.substr(0, t.size() - 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(hideSecrets(c.text), c.expected) << c.text;
  // A cut never splits one, and a piece that may still become one waits.
  const std::string text = "ab" + t.substr(4) + "cd";
  // The shortened secret covers bytes 2 to 35, so cuts from 3 to 35 move back to 2, and a cut at
  // 36, just past it, stays.
  for (size_t at = 3; at < 2 + t.size() - 4; ++at) EXPECT_EQ(cutOutsideSecrets(text, at), 2u) << at;
  EXPECT_EQ(cutOutsideSecrets(text, 2 + t.size() - 4), 2 + t.size() - 4);
  std::string out;
  // The 12 bytes are fewer than the 44 that may be held back, so nothing is used yet.
  const size_t used = hideSecretsInto(out, "ab" + t.substr(4, 10), false);
  EXPECT_LE(used, 2u);
}

TEST_F(SecretsTest, TheBareFormHidesTheSame) {
  hideAccessToken(kToken);
  EXPECT_EQ(hideSecrets("bearer " + std::string(kToken)), "[PRIVATE DATA HIDDEN]");
  hideAccessToken("");
  EXPECT_EQ(hideSecrets(std::string(kToken)), std::string(kToken));
}

TEST_F(SecretsTest, ATokenTooShortToBeACredentialHidesNothing) {
  const std::string text = "every e of the text, and eeee, and bearer e";
  struct Case {
    std::string token;
    std::string hidden;  // the bare form that is hidden, if any
  };
  // Length is measured after "bearer " and the surrounding spaces are removed, so 15 bytes hide
  // nothing and 16 do.
  const Case cases[] = {
      {"bearer e", ""},
      {"e", ""},
      {"bearer 0123456789abcde", ""},  // 15 bytes
      {"bearer  0123456789abcde  ", ""},  // the spaces around it do not count
      {"bearer 0123456789abcdef", "0123456789abcdef"},
      {"0123456789abcdef", "0123456789abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    hideAccessToken(c.token);
    EXPECT_EQ(hideSecrets(text), text);
    const std::string bare = c.token.substr(c.token.starts_with("bearer ") ? 7 : 0);
    const std::string echoed = "got " + bare + " and Bearer " + bare;
    EXPECT_EQ(hideSecrets(echoed), c.hidden.empty() ? echoed : "got [PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN]");
  }
}

TEST_F(SecretsTest, ACutIsMovedToTheStartOfTheSecretItWouldSplit) {
  const std::string t(kToken);
  const std::string text = "0123 bearer " + t + " 4567 " + t + " 89";
  const size_t bearerAt = text.find("bearer");
  const size_t tokenAt = text.find(t);
  const size_t secondAt = text.rfind(t);
  // The token spans bytes 12 to 49, so cuts 13 to 49 move to 5, where "bearer " starts. Cuts 6 to
  // 12 stay, since the token is still whole behind them. The loop runs one past the end because
  // such a position must come back unchanged.
  for (size_t at = 0; at <= text.size() + 1; ++at) {
    size_t expected = at;
    if (at > tokenAt && at < tokenAt + t.size()) expected = bearerAt;
    if (at > secondAt && at < secondAt + t.size()) expected = secondAt;
    EXPECT_EQ(cutOutsideSecrets(text, at), expected) << "cut at " << at;
  }
  hideAccessToken("");
  EXPECT_EQ(cutOutsideSecrets(text, tokenAt + 5), tokenAt + 5) << "no token, nothing to keep whole";
}

TEST_F(SecretsTest, ATokenSplitAcrossPiecesIsFoundBeforeItIsPassedOn) {
  const std::string text = "echo: bearer " + std::string(kToken) + " end";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    std::string out;
    std::string pending = text.substr(0, cut);
    // Bytes not used stay in pending and are joined by the rest. With the cut at 50, one byte
    // short of the whole token, 44 bytes are kept and just "echo: " goes out.
    pending.erase(0, hideSecretsInto(out, pending, false));
    pending += text.substr(cut);
    hideSecretsInto(out, pending, true);
    EXPECT_EQ(out, "echo: [PRIVATE DATA HIDDEN] end") << "cut at " << cut;
  }
}

TEST_F(SecretsTest, ACutWhileMoreIsToComeKeepsBackWhatMayStartASecret) {
  const std::string t(kToken);
  // A secret's "bearer " and the token's first bytes but its last.
  const size_t tail = t.size() - 1 + std::string_view("bearer ").size();
  struct Case {
    std::string name;
    std::string text;
    size_t cut;
  };
  const std::string filler(200, 'x');
  // With a tail of 37 + 7 = 44 bytes, the 200-byte filler is cut at 156. After a whole secret the
  // tail starts at its end, so "ab" alone is kept back. The split secret is cut at 216 - 44 = 172,
  // which holds back 28 filler bytes too.
  const Case cases[] = {
      {"a long text without a secret", filler, filler.size() - tail},
      {"a text shorter than the tail", "short", 0},
      {"a whole secret at the end", filler + "bearer " + t, filler.size() + 7 + t.size()},
      {"a whole secret, then a little", filler + t + "ab", filler.size() + t.size()},
      {"a secret cut in two", filler + "Bearer " + t.substr(0, 9), filler.size() + 16 - tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutBeforeUnfinishedSecret(c.text), c.cut);
    // Whatever follows, the part before the cut is hidden as in the whole.
    const std::string whole = c.text + t.substr(9) + " end";
    // Appending the token from its tenth byte completes the split case, so hiding the two sides of
    // the cut separately must equal hiding the joined text.
    EXPECT_EQ(hideSecrets(c.text.substr(0, c.cut)) + hideSecrets(whole.substr(c.cut)), hideSecrets(whole));
  }
  hideAccessToken("");
  EXPECT_EQ(cutBeforeUnfinishedSecret(filler + "bearer " + t.substr(0, 9)), filler.size() + 16)
      << "no token, nothing kept back";
}

}  // namespace
}  // namespace base
