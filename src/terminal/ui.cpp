#include "terminal/ui.h"

#include <iostream>

#include "base/strings.h"
#include "platform/platform.h"
#include "terminal/color.h"
#include "terminal/terminal_ui.h"
#include "trace/global_logger.h"

namespace terminal {

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::optional<int> inputDescriptor) {
  return std::make_unique<terminalUI>(in, out, inputDescriptor);
}

UI& StdUI() {
  static terminalUI standard(std::cin, std::cout, 0);
  return standard;
}

void PanicQuietly() { platform::endProcess(base::Ending(2)); }

terminalUI::terminalUI(std::istream& in, std::ostream& out, std::optional<int> inputDescriptor)
    : in_(in), out_(out), inputDescriptor_(inputDescriptor) {}

void terminalUI::PanicQuietly() { terminal::PanicQuietly(); }

void terminalUI::sayText(std::string_view text) {
  // Flushed at once, so nothing is held back from a process that ends.
  out_ << text << '\n';
  out_.flush();
}

void terminalUI::doSay(std::string_view format, ArgSpan args) {
  out_ << base::Sprintf(std::string(format) + "\n", args);
  out_.flush();
}

void terminalUI::doWarn(std::string_view format, ArgSpan args) {
  sayText(WarningColor(base::Sprintf(format, args)));
}

void terminalUI::doPrompt(std::string_view format, ArgSpan args) {
  sayText(PromptColor(base::Sprintf(format, args)));
}

void terminalUI::doOk() { sayText(SuccessColor("OK")); }

void terminalUI::doFailed(std::string_view format, ArgSpan args) {
  const std::string message = base::Sprintf(format, args);
  sayText(FailureColor("FAILED"));
  sayText(message);
  sayText("");
  trace::Logger.Print({"FAILED"});
  trace::Logger.Print({message});
  PanicQuietly();
}

void terminalUI::doFailWithUsage(const CommandContext& context) {
  sayText(FailureColor("FAILED"));
  sayText("Incorrect Usage.\n");
  if (context.printCommandHelp) context.printCommandHelp(out_, context.commandName);
  sayText("");
  platform::endProcess(base::Ending(1));
}

std::string terminalUI::doAsk(std::string_view format, ArgSpan args) {
  // The prompt goes to standard output whatever `out` is.
  std::cout << '\n' << base::Sprintf(std::string(format) + PromptColor(">") + " ", args);
  std::cout.flush();
  std::string line;
  // A line counts only with its newline: end of input before it is no answer.
  if (!std::getline(in_, line) || in_.eof()) return "";
  return std::string(base::trimSpace(line));
}

bool terminalUI::doConfirm(std::string_view format, ArgSpan args) {
  // ASCII lowering decides the same as Unicode: no other letter lowers to y, e or s.
  const std::string answer = base::toLower(doAsk(format, args));
  return answer == "y" || answer == "yes";
}

std::string terminalUI::doAskForPassword(std::string_view format, ArgSpan args) {
  if (!inputDescriptor_) return "";
  platform::EchoOff echoOff(*inputDescriptor_);
  if (!echoOff.isTerminal()) return "";
  const std::string answer = echoOff.active() ? doAsk(format, args) : "";
  // The blank line comes before the terminal state is restored.
  sayText("");
  return answer;
}

std::unique_ptr<terminal::Table> terminalUI::doTable(std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(out_, std::move(headers));
}

}  // namespace terminal
