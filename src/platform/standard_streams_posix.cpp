// The standard descriptors on POSIX systems.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_write.h"
#include "platform/platform.h"
#include "platform/posix_write.h"

namespace platform {

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd`, as the ones below it are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int writeWholeToDescriptor(int descriptor, std::string_view bytes, bool raiseSigpipe) {
  while (!bytes.empty()) {
    const ssize_t n = raiseSigpipe ? ::write(descriptor, bytes.data(), bytes.size())
                                   : writeWithoutSigpipe(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace platform
