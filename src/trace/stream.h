#pragma once
// Destinations of trace records. A logger hands each record to its stream
// in a single Write, so records from different threads never mix.

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"

namespace trace {

class Stream {
 public:
  virtual ~Stream() = default;
  // Writes the bytes in one write; failures are ignored.
  virtual void Write(std::string_view bytes) = 0;
  virtual base::Status Close() = 0;
  // See Printer::keepsBytesAsReceived.
  virtual bool keepsBytesAsReceived() const = 0;
};

// A C stream, unbuffered; each Write goes to its file at once and whole,
// past the stream's lock (platform::writeDirectly), so that a record left
// waiting in a pipe nobody reads never holds up the end of the process.
// `name` is the path shown in errors.
class FileStream final : public Stream {
 public:
  // The stream is closed when dropped.
  // `asReceived`: a file that keeps the service's bytes as received.
  FileStream(std::FILE* file, std::string name, bool asReceived);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  void Write(std::string_view bytes) override;
  // Closing twice yields "invalid argument"; writes after closing are dropped.
  base::Status Close() override;
  bool keepsBytesAsReceived() const override { return asReceived_; }

 private:
  std::FILE* file_;
  std::string name_;
  bool asReceived_;
};

// A writer the stream does not own: standard error's for the trace
// (platform::traceOnStandardError), which writes each record whole and
// takes no turn. Closing ends the records; the writer stays open.
class WriterStream final : public Stream {
 public:
  explicit WriterStream(base::Writer& writer) : writer_(writer) {}

  void Write(std::string_view bytes) override;
  // Closing twice yields "invalid argument"; writes after closing are dropped.
  base::Status Close() override;
  bool keepsBytesAsReceived() const override { return false; }

 private:
  base::Writer& writer_;
  bool closed_ = false;
};

// Keeps every write apart, in order; for tests and in-memory capture.
class MemoryStream final : public Stream {
 public:
  void Write(std::string_view bytes) override;
  base::Status Close() override;
  bool keepsBytesAsReceived() const override { return true; }

  std::vector<std::string> writes() const;
  // All writes joined.
  std::string text() const;
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
  bool closed_ = false;
};

// The text of a system error number as Go shows it: "no such file or directory".
std::string systemErrorText(int errorNumber);

}  // namespace trace
