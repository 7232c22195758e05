#pragma once
// The interface every trace logger offers, and the logger that discards.

#include <initializer_list>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

namespace trace {

// Print concatenates its values (a space only between two non-texts),
// Printf expands a Go-style format, Println separates values by spaces.
// The overloads taking a span serve callers that build values at run time.
class Printer {
 public:
  virtual ~Printer() = default;

  void Print(std::initializer_list<base::FmtArg> values) { doPrint(asSpan(values)); }
  void Print(std::span<const base::FmtArg> values) { doPrint(values); }
  void Printf(std::string_view format, std::initializer_list<base::FmtArg> values = {}) {
    doPrintf(format, asSpan(values));
  }
  void Printf(std::string_view format, std::span<const base::FmtArg> values) {
    doPrintf(format, values);
  }
  void Println(std::initializer_list<base::FmtArg> values) { doPrintln(asSpan(values)); }
  void Println(std::span<const base::FmtArg> values) { doPrintln(values); }

  // Whether the records go to a file that keeps the service's bytes as
  // received; otherwise they reach a terminal or standard error, where
  // text from the service must first be made safe to show.
  virtual bool keepsBytesAsReceived() const { return false; }

 protected:
  static std::span<const base::FmtArg> asSpan(std::initializer_list<base::FmtArg> values) {
    return {values.begin(), values.size()};
  }

 private:
  virtual void doPrint(std::span<const base::FmtArg> values) = 0;
  virtual void doPrintf(std::string_view format, std::span<const base::FmtArg> values) = 0;
  virtual void doPrintln(std::span<const base::FmtArg> values) = 0;
};

class PrinterCloser : public Printer {
 public:
  virtual base::Status Close() = 0;
};

// Discards everything without formatting it.
class NullLogger final : public Printer {
 private:
  void doPrint(std::span<const base::FmtArg>) override {}
  void doPrintf(std::string_view, std::span<const base::FmtArg>) override {}
  void doPrintln(std::span<const base::FmtArg>) override {}
};

}  // namespace trace
