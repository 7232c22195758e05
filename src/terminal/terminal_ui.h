#pragma once
// The UI over a pair of streams.

#include <istream>
#include <optional>
#include <ostream>

#include "terminal/ui.h"

namespace terminal {

class terminalUI final : public UI {
 public:
  terminalUI(std::istream& in, std::ostream& out, std::optional<int> inputDescriptor);

 private:
  std::string doAsk(std::string_view format, ArgSpan args) override;
  std::string doAskForPassword(std::string_view format, ArgSpan args) override;
  bool doConfirm(std::string_view format, ArgSpan args) override;
  void doOk() override;
  void doPrompt(std::string_view format, ArgSpan args) override;
  void doSay(std::string_view format, ArgSpan args) override;
  std::unique_ptr<terminal::Table> doTable(std::vector<std::string> headers) override;
  void doWarn(std::string_view format, ArgSpan args) override;

  // Writes text that already holds its values, then a newline.
  void sayText(std::string_view text);

  std::istream& in_;
  std::ostream& out_;
  // Has to belong to the input behind in_: echo is switched off here while the answer is read from
  // the stream.
  std::optional<int> inputDescriptor_;
};

}  // namespace terminal
