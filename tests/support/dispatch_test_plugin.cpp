// A plugin executable for the dispatcher's end-to-end tests: the real entry
// and dispatcher with handlers whose timing and outcome the test chooses.
//
//   work LIMIT SLEEP   time limit LIMIT, then the handler runs for SLEEP
//   fail TEXT          the handler returns TEXT as its error
//   throw TEXT         the handler throws std::runtime_error(TEXT)
//   throw-int          the handler throws an int (no std::exception), before
//                      it sends its time limit
// With SORVANE_TEST_FAKE_UI=1 the dispatcher gets a UI test double.

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "base/duration.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/startup.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "plugin/plugin.h"
#include "terminal/ui.h"

namespace {

class FakeUI final : public terminal::UI {
 public:
  FakeUI() : inner_(terminal::NewUI(std::cin, platform::standardOutputStream())) {}
  std::string testDoubleName() const override { return "FakeUI"; }

 private:
  std::string doAsk(std::string_view f, ArgSpan a) override { return inner_->Ask(f, a); }
  std::string doAskForPassword(std::string_view f, ArgSpan a) override { return inner_->AskForPassword(f, a); }
  bool doConfirm(std::string_view f, ArgSpan a) override { return inner_->Confirm(f, a); }
  void doOk() override { inner_->Ok(); }
  void doPrompt(std::string_view f, ArgSpan a) override { inner_->Prompt(f, a); }
  void doSay(std::string_view f, ArgSpan a) override { inner_->Say(f, a); }
  std::unique_ptr<terminal::Table> doTable(std::vector<std::string> h) override {
    return inner_->Table(std::move(h));
  }
  void doWarn(std::string_view f, ArgSpan a) override { inner_->Warn(f, a); }

  std::unique_ptr<terminal::UI> inner_;
};

class DispatchTestCmd final : public commands::MultiCmd {
 public:
  using MultiCmd::MultiCmd;

 protected:
  std::map<std::string, Handler, std::less<>> commandTable() override {
    return {{"work", [this] { return work(); }},
            {"fail", [this] { return failWith(); }},
            {"throw", [this] { return throwWhat(); }},
            {"throw-int", [this] { return throwInt(); }}};
  }

 private:
  commands::Outcome deliver(std::string_view limitText) {
    handleDebugTrace(getDebugFlagDefault());
    auto limit = base::ParseDuration(limitText);
    sendTimeLimit(limit ? *limit : base::Duration::seconds(55));
    return base::ok();
  }

  commands::Outcome work() {
    deliver(args.at(1));
    auto sleep = base::ParseDuration(args.at(2));
    std::this_thread::sleep_for(std::chrono::nanoseconds(sleep ? sleep->nanoseconds() : 0));
    platform::standardOutputStream() << "handler done" << std::endl;
    return base::ok();
  }

  commands::Outcome failWith() {
    deliver("55s");
    return base::fail(args.at(1));
  }

  commands::Outcome throwWhat() {
    deliver("55s");
    throw std::runtime_error(args.at(1));
  }

  commands::Outcome throwInt() { throw 7; }
};

}  // namespace

int main(int argc, char** argv) {
  commands::prepareProcess();

  static FakeUI fake;
  static DispatchTestCmd cmd(std::getenv("SORVANE_TEST_FAKE_UI") ? &fake : nullptr);
  std::vector<std::string> args(argv, argv + argc);
  platform::endProcess(plugin::Start(cmd, args));
}
