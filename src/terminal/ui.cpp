#include "terminal/ui.h"

#include <iostream>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "terminal/color.h"
#include "terminal/terminal_ui.h"

namespace terminal {

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::optional<int> inputDescriptor) {
  return std::make_unique<terminalUI>(in, out, inputDescriptor);
}

UI& StdUI() {
  static terminalUI standard(std::cin, platform::standardOutputStream(), 0);
  return standard;
}

terminalUI::terminalUI(std::istream& in, std::ostream& out, std::optional<int> inputDescriptor)
    : in_(in), out_(out), inputDescriptor_(inputDescriptor) {}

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

std::string terminalUI::doAsk(std::string_view format, ArgSpan args) {
  // The prompt goes to standard output whatever `out` is.
  std::ostream& output = platform::standardOutputStream();
  output << '\n' << base::Sprintf(std::string(format) + PromptColor(">") + " ", args);
  output.flush();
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
