/*
 * Checks the filter first on whole strings, then on cuts and pieces, and at last through the
 * stream buffer with long and concurrent output. The fixture sets the token before each test and
 * clears it afterwards, because the token is shared by the whole process. Tests that need another
 * token replace it themselves.
 */
#include "base/secrets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

// 38 bytes long; the positions and held-back lengths in the tests below follow from this size.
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
  // The word counts only with its space, so "bearer" directly before a token stays. Two tokens in
  // a row give two replacements, and the first 10 bytes of a token alone are no match.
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
    // The capital "Bearer" shows that the word is matched in any case although the token was given
    // with a small one.
    const std::string echoed = "got " + bare + " and Bearer " + bare;
    EXPECT_EQ(hideSecrets(echoed), c.hidden.empty() ? echoed : "got [PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN]");
  }
}

TEST_F(SecretsTest, ACutIsMovedToTheStartOfTheSecretItWouldSplit) {
  const std::string t(kToken);
  // The first token starts at 12 with its word at 5, and ends at 50; the second starts at 56
  // without a word. Cuts at 13 to 49 therefore move to 5, and cuts at 57 to 93 move to 56.
  const std::string text = "0123 bearer " + t + " 4567 " + t + " 89";
  const size_t bearerAt = text.find("bearer");
  const size_t tokenAt = text.find(t);
  const size_t secondAt = text.rfind(t);
  // Runs one past the end of the text, since a cut there must come back unchanged.
  for (size_t at = 0; at <= text.size() + 1; ++at) {
    size_t expected = at;
    // Both bounds are strict: a cut at the token's first byte or just after its last leaves it
    // whole. So does a cut inside the word before it.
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
    // Only the used part is erased and the rest waits for the second piece. With a cut at 50 the
    // token lacks its last byte: 37 + 7 = 44 bytes are held back, and just the 6 of "echo: " go
    // out.
    pending.erase(0, hideSecretsInto(out, pending, false));
    pending += text.substr(cut);
    hideSecretsInto(out, pending, true);
    EXPECT_EQ(out, "echo: [PRIVATE DATA HIDDEN] end") << "cut at " << cut;
  }
}

TEST_F(SecretsTest, StreamsHideWhatIsWrittenInPiecesAndPassOnAtFlush) {
  std::ostringstream target;
  SecretHidingBuf buf(target.rdbuf());
  std::ostream out(&buf);
  const std::string t(kToken);
  out << "a: " << t.substr(0, 5);
  // put() hands over a single character and so goes through overflow, while the strings around it
  // go through xsputn; both must end up in the same pending text in order.
  out.put(t[5]);
  out << t.substr(6) << '\n';
  EXPECT_EQ(target.str(), "") << "nothing is passed on before the flush";
  out.flush();
  EXPECT_EQ(target.str(), "a: [PRIVATE DATA HIDDEN]\n");
}

TEST_F(SecretsTest, ALongOutputIsPassedOnWithoutAFlushAndStillHidden) {
  std::ostringstream target;
  SecretHidingBuf buf(target.rdbuf());
  std::ostream out(&buf);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    out << "row " << i << " bearer " << kToken << '\n';
    expected += "row " + std::to_string(i) + " [PRIVATE DATA HIDDEN]\n";
  }
  // The rows come to more than four times 64 KiB, so some text has to reach the target before the
  // flush.
  EXPECT_GT(target.str().size(), 0u);
  out.flush();
  EXPECT_EQ(target.str(), expected);
}

TEST_F(SecretsTest, OneLongWriteIsHiddenAcrossThePiecesItIsPassedOnIn) {
  std::string text;
  std::string expected;
  // Tokens straddle every boundary of the pieces the buffer passes on.
  for (size_t filler : {65516, 30, 65533, 100000, 1}) {
    text += std::string(filler, 'x') + "Bearer " + std::string(kToken);
    expected += std::string(filler, 'x') + "[PRIVATE DATA HIDDEN]";
  }
  std::ostringstream target;
  SecretHidingBuf buf(target.rdbuf());
  std::ostream out(&buf);
  // The first filler and its "Bearer " take 65523 bytes, so the first piece of 65536 ends 13 bytes
  // into the token. The 44 bytes held back cover those 13, the word and 24 of the filler.
  out << text << std::flush;
  EXPECT_EQ(target.str(), expected);
}

TEST_F(SecretsTest, ConcurrentWritersKeepTheirLinesAndHideTheToken) {
  std::ostringstream target;
  SecretHidingBuf buf(target.rdbuf());
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&buf] {
      // Each thread has its own ostream, as only the buffer underneath has a lock. Token and
      // newline are joined into one string so that they arrive in one write; as two writes,
      // another thread's text could come between them.
      std::ostream out(&buf);
      for (int i = 0; i < 200; ++i) out << (std::string(kToken) + "\n") << std::flush;
    });
  }
  for (auto& writer : writers) writer.join();
  std::istringstream lines(target.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line, "[PRIVATE DATA HIDDEN]");
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace base
