#include "base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

struct CleanCase {
  std::string path;
  std::string expected;
};

TEST(CleanPath, ReducesLexically) {
  const CleanCase cases[] = {
      // already clean
      {"abc", "abc"},
      {"abc/def", "abc/def"},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      // empty is the current directory
      {"", "."},
      // trailing and doubled slashes
      {"abc/", "abc"},
      {"./", "."},
      {"../", ".."},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc", "/abc"},
      {"//abc//", "/abc"},
      {"//", "/"},
      // "." parts
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"./abc", "abc"},
      // ".." parts
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/./../def", "def"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
      // names that only look like dots
      {"a/.hidden", "a/.hidden"},
      {"a/...", "a/..."},
      {"..a/b", "..a/b"},
      {"a/b..", "a/b.."},
  };
  for (const CleanCase& c : cases) EXPECT_EQ(cleanPath(c.path), c.expected) << "[" << c.path << "]";
}

struct JoinCase {
  std::vector<std::string> parts;
  std::string expected;
};

TEST(JoinPath, SkipsEmptyPartsAndCleans) {
  const JoinCase cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, ""},
      {{"a"}, "a"},
      {{"a", "b"}, "a/b"},
      {{"a", ""}, "a"},
      {{"", "b"}, "b"},
      {{"/", "a"}, "/a"},
      {{"/", ""}, "/"},
      {{"a/", "b"}, "a/b"},
      {{"a/", ""}, "a"},
      {{"a", "", "b"}, "a/b"},
      {{"/home/u/", "/.corvala"}, "/home/u/.corvala"},
      {{"", ".corvala", "config.json"}, ".corvala/config.json"},
      {{"a", "../b"}, "b"},
      {{"a", "/b/"}, "a/b"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(joinPath(c.parts), c.expected) << ::testing::PrintToString(c.parts);
  }
}

TEST(JoinPath, TakesBracedParts) {
  const std::string home = "/home/u";
  EXPECT_EQ(joinPath({home, ".corvala"}), "/home/u/.corvala");
  EXPECT_EQ(joinPath({"", "", "x"}), "x");
}

}  // namespace
}  // namespace base
