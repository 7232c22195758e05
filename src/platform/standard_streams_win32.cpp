// The standard descriptors on Windows: the C runtime's, in binary mode, so
// that the bytes written are the bytes on Linux (no CR added before each LF).

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/descriptor_write.h"
#include "platform/platform.h"

namespace platform {

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) == -1) {
      std::FILE* stream = fd == 0 ? stdin : fd == 1 ? stdout : stderr;
      std::freopen("NUL", fd == 0 ? "rb" : "wb", stream);
    }
  }
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
}

// The C runtime's own write: what flushing its streams did, on a console
// and on a pipe alike.
int writeWholeToDescriptor(int descriptor, std::string_view bytes, bool) {
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size(), 1u << 30));
    const int n = ::_write(descriptor, bytes.data(), chunk);
    if (n < 0) return errno != 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace platform
