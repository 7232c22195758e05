/*
 * Implements the places a trace record can end up: a C file, a writer owned elsewhere, or a list
 * in memory. Once closed, which a null file pointer or a flag records, a stream drops further
 * writes. Only the memory stream locks for itself; the other two take no lock of their own, and
 * the logger holds its lock around their writes and closing.
 */
#include "trace/stream.h"

#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/platform.h"

namespace trace {

FileStream::FileStream(std::FILE* file, std::string name, bool asReceived)
    : file_(file), name_(std::move(name)), asReceived_(asReceived) {
  // The C library allows setvbuf only before any other operation on the stream.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileStream::~FileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileStream::Write(std::string_view bytes) {
  // The trace is best effort: a reader that went away or a full disk loses
  // the record, nothing more.
  if (file_ != nullptr) (void)platform::writeDirectly(file_, bytes);
}

base::Status FileStream::Close() {
  if (file_ == nullptr) return base::fail("invalid argument");
  std::FILE* file = file_;
  // Cleared before fclose, because the stream is gone even when closing fails and the destructor
  // must not close it again.
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    return base::fail("close " + name_ + ": " + systemErrorText(errno));
  }
  return base::ok();
}

void WriterStream::Write(std::string_view bytes) {
  // As a file's: best effort.
  if (!closed_) (void)writer_.Write(bytes);
}

base::Status WriterStream::Close() {
  if (closed_) return base::fail("invalid argument");
  closed_ = true;
  return base::ok();
}

void MemoryStream::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (!closed_) writes_.emplace_back(bytes);
}

base::Status MemoryStream::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return base::ok();
}

std::vector<std::string> MemoryStream::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::string MemoryStream::text() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& w : writes_) all += w;
  return all;
}

bool MemoryStream::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string systemErrorText(int errorNumber) {
  // The C library capitalises its texts; Go's own table does not.
  std::string text = std::generic_category().message(errorNumber);
  if (!text.empty()) {
    // Converted to unsigned char first, as tolower is undefined for negative values other than
    // EOF.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace trace
