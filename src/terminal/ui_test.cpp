/*
 * Checks the UI's messages, questions and fatal endings against exact text. What the UI writes to
 * its own stream is read from out_, while the prompts of Ask, Confirm and AskForPassword are
 * captured from the process's standard output, where they go whatever stream the UI was given.
 * Password entry is tried without a terminal and, outside Windows, on a pseudo-terminal. Calls
 * that end the process run in a child, and the parent reads the files it left.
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

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "terminal/color_test_support.h"
#include "terminal/terminal_ui.h"
#include "trace/global_logger.h"
#include "trace/logger.h"

namespace terminal {
namespace {

std::string readFile(const std::string& path) {
  // Binary mode keeps line-end translation out of the comparison. A file that cannot be opened
  // reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UITest : public ColorState {
 protected:
  void SetUp() override {
    // Has to come first: it saves the globals that useColors then overwrites.
    ColorState::SetUp();
    useColors(true);
  }

  std::istringstream in_;
  std::ostringstream out_;
  // Declared after the streams because members are built in this order and the UI takes references
  // to both. Without a descriptor its input counts as no terminal.
  std::unique_ptr<UI> ui_ = NewUI(in_, out_);
};

TEST_F(UITest, SayExpandsTheFormatOnceAndEndsTheLine) {
  const std::vector<base::FmtArg> runtime{"web", 3};
  ui_->Say("hello %s", {"you"});
  // The percent sign and the braces are part of a value, so they must come out untouched.
  ui_->Say("%s", {"100% literal {{.X}}"});
  ui_->Say("100%");
  // A vector selects the overload that takes a span; the braced lists above go through the
  // initializer list.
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
  ui_->Warn("disk %d%% full", {90});
  // The format is expanded before the colour is added, and the result is then written as plain
  // text, so the percent sign in the value is not read as a verb.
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
  // Affects ui_ although it already exists, since the colouring belongs to the module and not to a
  // UI.
  useColors(false);
  ui_->Warn("%s", {"100% sure"});
  EXPECT_EQ(out_.str(), "100% sure\n");
}

TEST_F(UITest, TableWritesToTheUIOutput) {
  useColors(false);
  auto table = ui_->Table({"Name", "Phase"});
  table->Add({"web", "test"});
  table->Print();
  EXPECT_EQ(out_.str(), "Name   Phase   \nweb    test   \n");
}

TEST_F(UITest, AskPromptsOnStandardOutputAndTrimsTheAnswer) {
  // Two lines in one stream show that an Ask takes one line and leaves the next for the following
  // call.
  in_.str("  web-v2 \t\nsecond\n");
  testing::internal::CaptureStdout();
  const std::string first = ui_->Ask("Label for %s", {"app"});
  const std::string second = ui_->Ask("Again");
  // PromptColor is called here with colours still on from SetUp. The space after the ">" lies
  // outside the coloured part.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nLabel for app" + PromptColor(">") + " \nAgain" + PromptColor(">") + " ");
  EXPECT_EQ(first, "web-v2");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(UITest, AskWithoutACompleteLineAnswersNothing) {
  // For "partial", getline delivers text but hits the end of input, so the answer is dropped; for
  // "" it fails outright.
  for (const std::string input : {"partial", ""}) {
    std::istringstream in(input);
    auto ui = NewUI(in, out_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ui->Ask("Name"), "") << input;
    // The text is not compared, but the capture has to end before the next round may start one.
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(UITest, ConfirmAcceptsOnlyYesInAnyCase) {
  // The answer is trimmed before it is compared, so spaces, a tab and a carriage return do no
  // harm. The final "yes" is refused because its line has no newline.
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
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(UITest, PasswordFromInputThatIsNoTerminalIsEmptyAndUnprompted) {
  // Gives both UIs a line they could read, so that an empty answer comes from the check for a
  // terminal and not from missing input.
  in_.str("secret\n");
#ifdef _WIN32
  const int notATerminal = ::_open("NUL", _O_RDONLY);
#else
  const int notATerminal = ::open("/dev/null", O_RDONLY);
#endif
  // Unlike ui_, which stops at the missing descriptor, this one has an open descriptor and is
  // turned away by the question whether it is a terminal.
  auto overDevNull = NewUI(in_, out_, notATerminal);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ui_->AskForPassword("Password"), "");
  EXPECT_EQ(overDevNull->AskForPassword("Password"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The blank line that closes a password entry is missing too, as both calls return before it.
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
  // Asked only for its echo flag; the text comes from the string buffer. The test opens and closes
  // it.
  int terminal_;
  bool echoed_ = false;
};

TEST_F(UITest, PasswordOnATerminalIsReadWithoutEchoAndEchoComesBack) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The other side can be opened only after grantpt and unlockpt have succeeded.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pty";
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The space before the newline shows that a password is trimmed like any other answer.
  EchoProbe probe(terminal, "s3cret \n");
  std::istream in(&probe);
  auto ui = NewUI(in, out_, terminal);
  testing::internal::CaptureStdout();
  const std::string answer = ui->AskForPassword("Password for %s", {"admin"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nPassword for admin" + PromptColor(">") + " ");
  EXPECT_EQ(answer, "s3cret");
  EXPECT_FALSE(probe.echoedWhileReading());
  // This newline is the blank line that follows the answer; the prompt went to standard output.
  EXPECT_EQ(out_.str(), "\n");
  // Read after AskForPassword has returned, when its EchoOff object is already destroyed.
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  ::close(terminal);
  ::close(master);
}
#else
TEST_F(UITest, PasswordOnATerminalIsReadWithoutEchoAndEchoComesBack) {
  GTEST_SKIP() << "needs a console of its own, which a test under Wine has not";
}
#endif

// The fatal paths run in a child process; what they wrote is read back
// from files afterwards.
class UIDeathTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The test's name in the path keeps the tests of this class out of each other's files.
    dir_ = ::testing::TempDir() + "ui_death_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run may have left, which could otherwise be taken for this run's
    // output.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Comes before the removal because the trace file lies in that directory.
    trace::Logger.set(nullptr);
    std::filesystem::remove_all(dir_);
    UITest::TearDown();
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(UIDeathTest, FailedWritesConsoleAndTraceThenEndsWithStatusTwo) {
  const std::string console = path("stdout");
  const std::string trace = path("trace");
  // StdUI writes to std::cout, so the child sends its standard output to a file. Status 99 tells a
  // failed reopening from the expected 2. The logger has to be set before Failed, which writes to
  // it.
  EXPECT_EXIT(
      {
        trace::Logger.set(trace::NewFileLogger(trace));
        if (std::freopen(console.c_str(), "wb", stdout) == nullptr) std::exit(99);
        StdUI().Say("before");
        StdUI().Failed("could not reach %s: %s", {"svc", "100% down"});
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(readFile(console),
            "before\n\x1B[1;31mFAILED\x1B[0m\ncould not reach svc: 100% down\n\n");
  // The trace receives the plain word and the message, without colour and without the blank line.
  EXPECT_EQ(readFile(trace), "FAILED\ncould not reach svc: 100% down\n");
}

TEST_F(UIDeathTest, FailedOverAnyStreamKeepsWhatWasWritten) {
  const std::string console = path("out");
  EXPECT_EXIT(
      {
        std::ofstream file(console, std::ios::binary);
        std::istringstream none;
        NewUI(none, file)->Failed("%d errors", {3});
      },
      ::testing::ExitedWithCode(2), "");
  // Failed ends the process before the destructor of `file` can run, so the text arrives only
  // because sayText flushes line by line.
  EXPECT_EQ(readFile(console), "\x1B[1;31mFAILED\x1B[0m\n3 errors\n\n");
}

TEST_F(UIDeathTest, FailWithUsagePrintsTheCommandHelpThenEndsWithStatusOne) {
  const std::string console = path("out");
  // Writes straight to the UI's stream and does not flush; the blank line that follows the help
  // does.
  const CommandContext context{"create", [](std::ostream& out, std::string_view name) {
                                 out << "NAME:\n   " << name << " - make a deployment\n";
                               }};
  EXPECT_EXIT(
      {
        std::ofstream file(console, std::ios::binary);
        std::istringstream none;
        NewUI(none, file)->FailWithUsage(context);
      },
      ::testing::ExitedWithCode(1), "");
  // "Incorrect Usage." brings a newline of its own and sayText adds another, which makes the empty
  // line before the help.
  EXPECT_EQ(readFile(console),
            "\x1B[1;31mFAILED\x1B[0m\nIncorrect Usage.\n\nNAME:\n   create - make a deployment\n\n");
}

TEST_F(UIDeathTest, PanicQuietlyEndsWithStatusTwoAndPrintsNothing) {
  const std::string console = path("out");
  // The last argument is matched against the child's standard error, and ^$ demands that it be
  // empty. The UI is built as a terminalUI because PanicQuietly is not a member of UI.
  EXPECT_EXIT(
      {
        std::ofstream file(console, std::ios::binary);
        std::istringstream none;
        terminalUI ui(none, file, std::nullopt);
        ui.Say("kept");
        ui.PanicQuietly();
      },
      ::testing::ExitedWithCode(2), "^$");
  EXPECT_EQ(readFile(console), "kept\n");
}

}  // namespace
}  // namespace terminal
