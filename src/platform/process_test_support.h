#pragma once
// What the process tests of every platform share: spawn options built in
// one expression, a file read whole, an input larger than a pipe holds, and
// the run of one started child to its end.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace platform::testing_helpers {

inline SpawnOptions streams(ChildStream input, ChildStream output, ChildStream error) {
  SpawnOptions options;
  options.input = std::move(input);
  options.output = std::move(output);
  options.error = std::move(error);
  return options;
}

inline SpawnOptions piped(std::string input = {}) {
  return streams(ChildStream::pipe(std::move(input)), ChildStream::pipe(), ChildStream::pipe());
}

inline SpawnOptions withEnv(std::map<std::string, std::optional<std::string>> env) {
  SpawnOptions options = piped();
  options.env = std::move(env);
  return options;
}

inline SpawnOptions with(SpawnOptions options, int fd, ChildStream stream) {
  (fd == 0 ? options.input : fd == 1 ? options.output : options.error) = std::move(stream);
  return options;
}

// Collects standard output, a little at a time, until it is `wanted` or
// 30 seconds have passed: on a loaded machine, and under Wine above all, a
// child may take a good while to start and write its first line.
inline std::string collectOutputUntil(Child& child, std::string_view wanted) {
  std::string output;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (output != wanted && std::chrono::steady_clock::now() < giveUp) {
    output += child.collect(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)).output;
  }
  return output;
}

inline std::string readWhole(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// More than a pipe holds, so that sending it and reading the child's copy
// of it have to go on side by side.
inline const std::string& largeInput() {
  static const std::string text = [] {
    std::string lines;
    for (int i = 0; lines.size() < (1 << 20); ++i) lines += std::to_string(i) + "\n";
    return lines;
  }();
  return text;
}

enum class Then { Wait, Terminate, Kill };

// Ends the started child as `then` says, then expects what it wrote and
// the status it ended with.
inline void expectRun(base::Result<Child> started, Then then, int status, const std::string& output,
                      const std::string& error) {
  ASSERT_TRUE(started) << started.error().text();
  if (then == Then::Terminate) started->terminate();
  if (then == Then::Kill) started->kill();
  auto got = started->collect(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  EXPECT_FALSE(got.timedOut);
  EXPECT_EQ(got.output, output);
  EXPECT_EQ(got.error, error);
  auto ended = started->wait();
  ASSERT_TRUE(ended) << ended.error().text();
  EXPECT_EQ(*ended, status);
}

}  // namespace platform::testing_helpers
