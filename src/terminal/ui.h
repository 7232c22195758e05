#pragma once
// The console user interface every command prints and asks through.

#include <initializer_list>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "terminal/table.h"

namespace terminal {

// Formats are Go-style (base::Sprintf) and expanded exactly once; text that
// already holds its values is passed as Say("%s", {text}). Each method has
// an overload taking a span for values built at run time. Test doubles
// override the private do* members.
class UI {
 public:
  using Args = std::initializer_list<base::FmtArg>;
  using ArgSpan = std::span<const base::FmtArg>;

  virtual ~UI() = default;

  // A blank line and the prompt (followed by ">") on standard output, then
  // one line of input, trimmed; "" when the input ends before a newline.
  std::string Ask(std::string_view format, Args args = {}) { return doAsk(format, asSpan(args)); }
  std::string Ask(std::string_view format, ArgSpan args) { return doAsk(format, args); }
  // Ask with echo off; "" without prompting when the input is no terminal.
  std::string AskForPassword(std::string_view format, Args args = {}) {
    return doAskForPassword(format, asSpan(args));
  }
  std::string AskForPassword(std::string_view format, ArgSpan args) {
    return doAskForPassword(format, args);
  }
  // True for the answers "y" and "yes", in any case.
  bool Confirm(std::string_view format, Args args = {}) { return doConfirm(format, asSpan(args)); }
  bool Confirm(std::string_view format, ArgSpan args) { return doConfirm(format, args); }
  void Ok() { doOk(); }
  void Prompt(std::string_view format, Args args = {}) { doPrompt(format, asSpan(args)); }
  void Prompt(std::string_view format, ArgSpan args) { doPrompt(format, args); }
  // Expands format + "\n", as Go's Fprintf(out, format+"\n", ...) does: a
  // trailing lone "%" takes the newline as its verb.
  void Say(std::string_view format, Args args = {}) { doSay(format, asSpan(args)); }
  void Say(std::string_view format, ArgSpan args) { doSay(format, args); }
  std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) {
    return doTable(std::move(headers));
  }
  void Warn(std::string_view format, Args args = {}) { doWarn(format, asSpan(args)); }
  void Warn(std::string_view format, ArgSpan args) { doWarn(format, args); }

 private:
  static ArgSpan asSpan(Args args) { return {args.begin(), args.size()}; }

  virtual std::string doAsk(std::string_view format, ArgSpan args) = 0;
  virtual std::string doAskForPassword(std::string_view format, ArgSpan args) = 0;
  virtual bool doConfirm(std::string_view format, ArgSpan args) = 0;
  virtual void doOk() = 0;
  virtual void doPrompt(std::string_view format, ArgSpan args) = 0;
  virtual void doSay(std::string_view format, ArgSpan args) = 0;
  virtual std::unique_ptr<terminal::Table> doTable(std::vector<std::string> headers) = 0;
  virtual void doWarn(std::string_view format, ArgSpan args) = 0;
};

// A UI over `in` and `out`, which it neither owns nor closes.
// `inputDescriptor` names the descriptor behind `in` for password entry;
// without it the input is taken not to be a terminal.
std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out,
                          std::optional<int> inputDescriptor = std::nullopt);

// The UI over standard input (descriptor 0) and standard output
// (platform::standardOutputStream).
UI& StdUI();

}  // namespace terminal
