/*
 * Runs the console UI over in-memory streams and compares the exact bytes it writes. Ask, Confirm
 * and password prompts go to the process's standard output rather than to the UI's own stream, so
 * those tests capture standard output and check the two destinations separately. The colour
 * settings are global state, which the fixture saves before a test and restores after it. Password
 * entry also depends on the descriptor given to NewUI, so it is tried without one, on the null
 * device and, on POSIX, on a pseudo-terminal.
 */
#include "terminal/ui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <sstream>

#include "base/secrets.h"
#include "terminal/color_test_support.h"

namespace terminal {
namespace {

class UITest : public ColorState {
 protected:
  void SetUp() override {
    // Saving must come before useColors, which overwrites the same globals; otherwise TearDown
    // would restore this test's values.
    ColorState::SetUp();
    useColors(true);
  }

  std::istringstream in_;
  std::ostringstream out_;
  // Declared after the streams because the UI keeps references to them and members are initialised
  // in declaration order.
  std::unique_ptr<UI> ui_ = NewUI(in_, out_);
};

TEST_F(UITest, SayExpandsTheFormatOnceAndEndsTheLine) {
  const std::vector<base::FmtArg> runtime{"web", 3};
  ui_->Say("hello %s", {"you"});
  ui_->Say("%s", {"100% literal {{.X}}"});
  // The verb consumes the added newline, so the next Say continues directly after "(MISSING)".
  ui_->Say("100%");
  ui_->Say("%s has %d", runtime);
  ui_->Say("");
  EXPECT_EQ(out_.str(),
            "hello you\n"
            "100% literal {{.X}}\n"
            "100%!\n(MISSING)"  // the added newline is read as the verb
            "web has 3\n"
            "\n");
}

TEST_F(UITest, WarnPromptAndOkColourTheirWholeLine) {
  // Warn adds its newline after expansion, unlike Say, and the colour sequences enclose the text
  // but not that newline.
  ui_->Warn("disk %d%% full", {90});
  ui_->Warn("%s", {"50% done"});
  ui_->Prompt("Really %s?", {"delete"});
  ui_->Ok();
  EXPECT_EQ(out_.str(),
            "\x1B[1;35mdisk 90% full\x1B[0m\n"
            "\x1B[1;35m50% done\x1B[0m\n"
            "\x1B[1;36mReally delete?\x1B[0m\n"
            "\x1B[1;32mOK\x1B[0m\n");
}

TEST_F(UITest, WarnWithoutColourIsTheExactText) {
  useColors(false);
  ui_->Warn("%s", {"100% sure"});
  EXPECT_EQ(out_.str(), "100% sure\n");
}

TEST_F(UITest, TableWritesToTheUIOutput) {
  useColors(false);
  auto table = ui_->Table({"Name", "Phase"});
  table->Add({"web", "test"});
  table->Print();
  // The first column is 4 wide, from "Name", so "web" gets one space of padding plus the three
  // that follow a cell. The last column gets only those three.
  EXPECT_EQ(out_.str(), "Name   Phase   \nweb    test   \n");
}

TEST_F(UITest, AskPromptsOnStandardOutputAndTrimsTheAnswer) {
  // The second line also needs its newline, since an answer that runs into the end of input is
  // dropped.
  in_.str("  web-v2 \t\nsecond\n");
  testing::internal::CaptureStdout();
  const std::string first = ui_->Ask("Label for %s", {"app"});
  const std::string second = ui_->Ask("Again");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nLabel for app" + PromptColor(">") + " \nAgain" + PromptColor(">") + " ");
  EXPECT_EQ(first, "web-v2");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(UITest, AskWithoutACompleteLineAnswersNothing) {
  // With "partial", getline succeeds but reaches the end of input; with "", it fails outright.
  // Both paths must give an empty answer.
  for (const std::string input : {"partial", ""}) {
    std::istringstream in(input);
    auto ui = NewUI(in, out_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ui->Ask("Name"), "") << input;
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(UITest, ConfirmAcceptsOnlyYesInAnyCase) {
  // The "\r" left by a CRLF line ending is trimmed with the other white space. The last "yes" is
  // refused only because it lacks a newline.
  const std::pair<std::string, bool> cases[] = {
      {"y\n", true},     {"Y\n", true},      {"yes\n", true},  {"YeS\n", true},
      {" yes \t\r\n", true}, {"ye\n", false}, {"yess\n", false}, {"\n", false},
      {"n\n", false},    {"", false},        {"yes", false},
  };
  for (const auto& [input, expected] : cases) {
    std::istringstream in(input);
    auto ui = NewUI(in, out_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ui->Confirm("Sure?"), expected) << input;
    // Discards the prompt and ends the capture, as googletest allows just one capture of standard
    // output at a time.
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(UITest, PasswordFromInputThatIsNoTerminalIsEmptyAndUnprompted) {
  in_.str("secret\n");
#ifdef _WIN32
  const int notATerminal = ::_open("NUL", _O_RDONLY);
#else
  const int notATerminal = ::open("/dev/null", O_RDONLY);
#endif
  auto overDevNull = NewUI(in_, out_, notATerminal);
  testing::internal::CaptureStdout();
  // Without a descriptor the call returns at once; with the null device it returns after the
  // terminal check. Neither path reaches the closing blank line, so out_ stays empty too.
  EXPECT_EQ(ui_->AskForPassword("Password"), "");
  EXPECT_EQ(overDevNull->AskForPassword("Password"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out_.str(), "");
#ifdef _WIN32
  ::_close(notATerminal);
#else
  ::close(notATerminal);
#endif
}

#ifndef _WIN32

// Input that notes whether the terminal echoed while it was being read.
class EchoProbe : public std::stringbuf {
 public:
  EchoProbe(int terminal, std::string text) : std::stringbuf(std::move(text)), terminal_(terminal) {}
  bool echoedWhileReading() const { return echoed_; }

 protected:
  int_type underflow() override {
    termios state{};
    if (::tcgetattr(terminal_, &state) == 0 && (state.c_lflag & ECHO) != 0) echoed_ = true;
    return std::stringbuf::underflow();
  }

 private:
  int terminal_;
  bool echoed_ = false;
};

TEST_F(UITest, PasswordOnATerminalIsReadWithoutEchoAndEchoComesBack) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The terminal side can be opened only after grantpt and unlockpt have succeeded.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pty";
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EchoProbe probe(terminal, "s3cret \n");
  std::istream in(&probe);
  auto ui = NewUI(in, out_, terminal);
  testing::internal::CaptureStdout();
  const std::string answer = ui->AskForPassword("Password for %s", {"admin"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nPassword for admin" + PromptColor(">") + " ");
  EXPECT_EQ(answer, "s3cret");
  EXPECT_FALSE(probe.echoedWhileReading());
  // Just the line break written after the answer; the prompt went to standard output.
  EXPECT_EQ(out_.str(), "\n");
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  // The echo guard is local to the password call, so the setting is already back when that call
  // returns.
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  ::close(terminal);
  ::close(master);
}
#else
TEST_F(UITest, PasswordOnATerminalIsReadWithoutEchoAndEchoComesBack) {
  GTEST_SKIP() << "needs a console of its own, which a test under Wine has not";
}
#endif

// The standard UI writes standard output through the writer of the
// standard streams, which hides the token, the table's rows included.
TEST_F(UITest, TheStandardUIHidesTheTokenInWhatItWrites) {
  useColors(false);
  const std::string token = "eyJhbGciOiJSUzI1NiJ9.ui-test.signature";
  base::hideAccessToken("bearer " + token);
  testing::internal::CaptureStdout();
  StdUI().Say("echoed: bearer %s", {token});
  auto table = StdUI().Table({"Name", "Token"});
  // The token sits in the last column, which is not padded, so its length does not affect the
  // expected spacing.
  table->Add({"web", token});
  table->Print();
  const std::string shown = testing::internal::GetCapturedStdout();
  base::hideAccessToken("");
  EXPECT_EQ(shown,
            "echoed: [PRIVATE DATA HIDDEN]\n"
            "Name   Token   \n"
            "web    [PRIVATE DATA HIDDEN]   \n");
}

}  // namespace
}  // namespace terminal
