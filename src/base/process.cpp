#include "base/process.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

namespace base {

void flushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

void exitProcess(int status) {
  // Never unlocked: a second thread asking to exit waits here until the
  // first one has ended the process.
  static std::mutex exiting;
  exiting.lock();
  flushStandardStreams();
  // _exit skips static destructors, which other threads may still be using.
  ::_exit(status);
}

}  // namespace base
