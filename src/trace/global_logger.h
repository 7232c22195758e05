#pragma once
// The process-wide trace logger.

#include <memory>
#include <mutex>

#include "trace/printer.h"

namespace trace {

// Forwards every record to the logger currently installed. The installed
// logger is a shared pointer swapped under a lock, so replacing it while
// other threads trace is safe: a record already under way finishes on the
// logger it started with, which lives until that record is written.
// (Not std::atomic<std::shared_ptr>: GCC 12's load releases its lock with
// relaxed ordering, a race that ThreadSanitizer rightly reports.)
class GlobalLogger final : public Printer {
 public:
  GlobalLogger() = default;
  GlobalLogger(const GlobalLogger&) = delete;
  GlobalLogger& operator=(const GlobalLogger&) = delete;

  // Installs `logger`; an empty pointer installs the discarding logger.
  void set(std::shared_ptr<Printer> logger);
  // The installed logger; a NullLogger until something else is set.
  std::shared_ptr<Printer> get() const;
  bool keepsBytesAsReceived() const override { return get()->keepsBytesAsReceived(); }

 private:
  void doPrint(std::span<const base::FmtArg> values) override;
  void doPrintf(std::string_view format, std::span<const base::FmtArg> values) override;
  void doPrintln(std::span<const base::FmtArg> values) override;

  mutable std::mutex mutex_;
  std::shared_ptr<Printer> current_;
};

// Starts as a NullLogger; the trace switch installs the real one.
extern GlobalLogger Logger;

}  // namespace trace
