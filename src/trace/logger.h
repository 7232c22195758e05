#pragma once
// The trace loggers: one record per call, written whole.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "trace/printer.h"
#include "trace/stream.h"

namespace trace {

// Writes each record, newline-terminated, in one write under a lock, so
// records of concurrent callers stay whole. No prefix, date or file name.
class loggerImpl final : public PrinterCloser {
 public:
  explicit loggerImpl(std::unique_ptr<Stream> out);

  // Closes the stream; no error when there is none.
  base::Status Close() override;
  bool keepsBytesAsReceived() const override;

 private:
  void doPrint(std::span<const base::FmtArg> values) override;
  void doPrintf(std::string_view format, std::span<const base::FmtArg> values) override;
  void doPrintln(std::span<const base::FmtArg> values) override;
  void output(std::string record);

  mutable std::mutex mutex_;
  std::unique_ptr<Stream> c_;
};

// "" or "false" in any case: discard; "true" in any case: standard error;
// anything else: the file with exactly that path, appended to.
std::shared_ptr<Printer> NewLogger(std::string_view value);

std::shared_ptr<PrinterCloser> NewStdLogger();

// Appends to `path`, creating it with mode 0666 (before the umask). When
// it cannot be opened, the reason goes to standard error and the logger
// returned writes there.
std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path);

// A logger over any stream, e.g. a MemoryStream that captures the trace.
std::shared_ptr<PrinterCloser> NewStreamLogger(std::unique_ptr<Stream> out);

}  // namespace trace
