#pragma once
// Writing a descriptor to the last byte. For the platform files only.

#include <string_view>

namespace platform {

// Writes all the bytes to the descriptor, going on after an interrupted or
// a partial write; 0, or the error number of the write that failed.
// Unless `raiseSigpipe`, a reader that has gone away makes the write fail
// with EPIPE instead of ending the process (POSIX; Windows has no SIGPIPE).
int writeWholeToDescriptor(int descriptor, std::string_view bytes, bool raiseSigpipe);

}  // namespace platform
