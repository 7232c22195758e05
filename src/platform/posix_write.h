#pragma once
// One write(2) that never raises SIGPIPE. For the POSIX platform files only.

#include <sys/types.h>

#include <cstddef>

namespace platform {

// write(2) with SIGPIPE blocked on this thread: a reader that has gone away
// makes it fail with EPIPE instead of ending the process, and the signal it
// raised is taken back before the mask returns. Sets errno as write does.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size);

}  // namespace platform
