// A small program the process tests start where no shell can be assumed.
// Each argument is one step, done in order:
//
//   out:TEXT   write TEXT to standard output     err:TEXT   ... to standard error
//   cat        copy standard input to output     head:N     copy its first N bytes
//   input      say "open" or "closed" for standard input
//   env:NAME   write the variable's value, or "unset", then "|"
//   sleep      sleep 30 seconds                  exit:N     end with status N
//   sleeper    start this program with "sleep", sharing standard error, and wait

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"

namespace {

void copyInput(std::size_t limit) {
  std::string buffer(4096, '\0');
  while (limit > 0) {
    const std::size_t got = std::fread(buffer.data(), 1, std::min(buffer.size(), limit), stdin);
    if (got == 0) return;
    std::fwrite(buffer.data(), 1, got, stdout);
    limit -= got;
  }
}

bool inputOpen() {
  const int c = std::fgetc(stdin);
  if (c == EOF) return !std::ferror(stdin);
  std::ungetc(c, stdin);
  return true;
}

int step(std::string_view word, const char* self, bool inputWasOpen) {
  auto value = [&](std::string_view prefix) { return std::string(word.substr(prefix.size())); };
  if (word.starts_with("out:")) std::fputs(value("out:").c_str(), stdout);
  else if (word.starts_with("err:")) std::fputs(value("err:").c_str(), stderr);
  else if (word == "cat") copyInput(SIZE_MAX);
  else if (word.starts_with("head:")) copyInput(std::stoul(value("head:")));
  else if (word == "input") std::fputs(inputWasOpen ? "open\n" : "closed\n", stdout);
  else if (word.starts_with("env:")) {
    const std::string name = value("env:");
    std::fputs(platform::hasEnv(name) ? (platform::getEnv(name) + "|").c_str() : "unset|", stdout);
  } else if (word == "sleep") std::this_thread::sleep_for(std::chrono::seconds(30));
  else if (word.starts_with("exit:")) return std::stoi(value("exit:"));
  else if (word == "sleeper") {
    platform::SpawnOptions options;
    options.output = platform::ChildStream::nullDevice();
    auto child = platform::spawnProcess(self, {self, "sleep"}, options);
    if (!child) return 99;
    std::puts("started");
    std::fflush(stdout);
    (void)child->wait();
  } else {
    std::fprintf(stderr, "unknown step %s\n", std::string(word).c_str());
    return 98;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before a closed input is replaced by the null device.
  const bool inputWasOpen = inputOpen();
  platform::openClosedStandardDescriptors();
  for (int i = 1; i < argc; ++i) {
    if (const int status = step(argv[i], argv[0], inputWasOpen); status >= 0) return status;
  }
  return 0;
}
