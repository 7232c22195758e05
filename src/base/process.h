#pragma once
// Ending the process: output already written is flushed first, and the
// call is safe from any thread (the first caller decides the status; any
// other caller waits for the end).

namespace base {

[[noreturn]] void exitProcess(int status);

// Flushes standard output and standard error.
void flushStandardStreams();

}  // namespace base
