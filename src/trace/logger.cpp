#include "trace/logger.h"

#include <utility>

#include "base/secrets.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"

namespace trace {

loggerImpl::loggerImpl(std::unique_ptr<Stream> out) : c_(std::move(out)) {}

base::Status loggerImpl::Close() {
  std::lock_guard lock(mutex_);
  if (!c_) return base::ok();
  return c_->Close();
}

bool loggerImpl::keepsBytesAsReceived() const {
  std::lock_guard lock(mutex_);
  return c_ && c_->keepsBytesAsReceived();
}

void loggerImpl::doPrint(std::span<const base::FmtArg> values) {
  output(base::Sprint(values));
}

void loggerImpl::doPrintf(std::string_view format, std::span<const base::FmtArg> values) {
  output(base::Sprintf(format, values));
}

void loggerImpl::doPrintln(std::span<const base::FmtArg> values) {
  output(base::Sprintln(values));
}

void loggerImpl::output(std::string record) {
  if (record.empty() || record.back() != '\n') record += '\n';
  const std::string shown = base::hideSecrets(record);
  std::lock_guard lock(mutex_);
  if (c_) c_->Write(shown);
}

std::shared_ptr<Printer> NewLogger(std::string_view value) {
  // ASCII lowering decides the same as Unicode here: no other letter
  // lowers to one of "true" or "false".
  const std::string l = base::toLower(value);
  if (l.empty() || l == "false") return std::make_shared<NullLogger>();
  if (l == "true") return NewStdLogger();
  return NewFileLogger(std::string(value));
}

std::shared_ptr<PrinterCloser> NewStdLogger() {
  return NewStreamLogger(std::make_unique<WriterStream>(platform::traceOnStandardError()));
}

std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path) {
  // Never waits: a FIFO without a reader would hold the process before its
  // time limit starts.
  auto file = platform::openForAppending(path);
  if (!file) {
    const std::string reason = file.error().text();
    auto fallback = NewStdLogger();
    fallback->Printf("An error occurred when creating log file '%s':\n%v\n\n", {path, reason});
    return fallback;
  }
  // A trace file that is a terminal shows service text as standard error does.
  const bool asReceived = !platform::isTerminal(*file);
  return NewStreamLogger(std::make_unique<FileStream>(*file, path, asReceived));
}

std::shared_ptr<PrinterCloser> NewStreamLogger(std::unique_ptr<Stream> out) {
  return std::make_shared<loggerImpl>(std::move(out));
}

}  // namespace trace
