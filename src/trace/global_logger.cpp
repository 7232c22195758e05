#include "trace/global_logger.h"

#include <utility>

namespace trace {

// Constant-initialised, so it is usable before main and from any
// translation unit's start-up code; but for Windows, whose thread library
// has no constant-initialised mutex.
#if defined(_WIN32)
GlobalLogger Logger;
#else
constinit GlobalLogger Logger;
#endif

namespace {

const std::shared_ptr<Printer>& discarding() {
  static const std::shared_ptr<Printer> logger = std::make_shared<NullLogger>();
  return logger;
}

}  // namespace

void GlobalLogger::set(std::shared_ptr<Printer> logger) {
  {
    std::lock_guard lock(mutex_);
    current_.swap(logger);
  }
  // The replaced logger, if this was its last owner, goes away unlocked.
}

std::shared_ptr<Printer> GlobalLogger::get() const {
  std::shared_ptr<Printer> logger;
  {
    std::lock_guard lock(mutex_);
    logger = current_;
  }
  return logger ? logger : discarding();
}

void GlobalLogger::doPrint(std::span<const base::FmtArg> values) { get()->Print(values); }

void GlobalLogger::doPrintf(std::string_view format, std::span<const base::FmtArg> values) {
  get()->Printf(format, values);
}

void GlobalLogger::doPrintln(std::span<const base::FmtArg> values) { get()->Println(values); }

}  // namespace trace
