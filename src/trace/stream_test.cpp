/*
 * Checks that error texts start in lower case and that a memory stream keeps its writes separate
 * and in order until it is closed.
 */
#include "trace/stream.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace trace {
namespace {

TEST(SystemErrorText, ReadsAsGoShowsIt) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EISDIR, "is a directory"},
      {ENOTDIR, "not a directory"},
      {EROFS, "read-only file system"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(systemErrorText(number), text);
}

TEST(MemoryStream, KeepsWritesApartUntilClosed) {
  MemoryStream stream;
  stream.Write("a\n");
  stream.Write("b\n");
  EXPECT_TRUE(stream.Close().has_value());
  // Dropped without an error, so both views below still hold just the first two writes.
  stream.Write("c\n");
  EXPECT_EQ(stream.writes(), (std::vector<std::string>{"a\n", "b\n"}));
  EXPECT_EQ(stream.text(), "a\nb\n");
  EXPECT_TRUE(stream.closed());
}

}  // namespace
}  // namespace trace
