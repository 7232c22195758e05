/*
 * Runs the path cleaners and joiners over tables of input and expected text, with separate tables
 * for slash paths and Windows paths. A row is a CleanCase or a JoinCase, and each table test loops
 * over its rows and compares the returned string, so a new rule can be covered by adding a row.
 * The last test ties joinPath and cleanPath to the rules of the system the tests are built for.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

// Shared by both cleaners, so the same input can stand in both tables: "abc/def" stays as it is
// under slash rules and becomes "abc\def" under Windows rules.
struct CleanCase {
  std::string path;
  std::string expected;
};

TEST(CleanSlashPath, ReducesLexically) {
  // A ".." removes the name before it, stays when a relative path has no name left, and is dropped
  // at the root. In "abc/def/../../../ghi/jkl/../../../mno" two ".." cancel abc/def and the third
  // stays; ghi/jkl goes the same way and leaves a second one, giving "../../mno".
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
  for (const CleanCase& c : cases) EXPECT_EQ(cleanSlashPath(c.path), c.expected) << "[" << c.path << "]";
}

struct JoinCase {
  std::vector<std::string> parts;
  std::string expected;
};

TEST(JoinSlashPath, SkipsEmptyPartsAndCleans) {
  // No parts, or just empty ones, give "", whereas cleaning "" gives ".". A leading slash in a
  // later part does not restart at the root: "a" and "/b/" give "a/b".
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
    EXPECT_EQ(joinSlashPath(c.parts), c.expected) << ::testing::PrintToString(c.parts);
  }
}

TEST(CleanWindowsPath, ReducesLexicallyAndKeepsTheVolume) {
  // A drive with no separator after it is relative, so "C:a\..\.." keeps one ".." and gives
  // "C:..", while "C:\Users\..\.." stops at "C:\".
  const CleanCase cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/def", "abc\\def"},
      {"abc\\def\\", "abc\\def"},
      {"a/b\\..\\c/./d", "a\\c\\d"},
      {"\\", "\\"},
      {"/", "\\"},
      {"\\..\\a", "\\a"},
      {"../..\\a", "..\\..\\a"},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"c:/Users//ann/", "c:\\Users\\ann"},
      {"C:\\Users\\..\\..", "C:\\"},
      {"C:a\\..\\..", "C:.."},
      // network paths: the host and share stay
      {"\\\\host\\share", "\\\\host\\share"},
      {"//host/share/", "\\\\host\\share\\"},
      {"\\\\host\\share\\a\\..\\..", "\\\\host\\share\\"},
      // not network paths
      {"\\\\\\x", "\\x"},
      {"\\\\.\\x", "\\x"},
      {"1:x", "1:x"},
  };
  for (const CleanCase& c : cases) EXPECT_EQ(cleanWindowsPath(c.path), c.expected) << "[" << c.path << "]";
}

TEST(JoinWindowsPath, SkipsEmptyPartsCleansAndMakesNoNetworkPath) {
  // Plain joining of "\" and "host\share" could yield two leading backslashes and so name a
  // network share; the expected result keeps one. A share already present in the first part stays
  // a share.
  const JoinCase cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"C:\\Users\\ann", ".corvala"}, "C:\\Users\\ann\\.corvala"},
      {{"C:", ".corvala"}, "C:\\.corvala"},
      {{"", ".corvala", "config.json"}, ".corvala\\config.json"},
      {{"D:/p/", "/.cf", "config.json"}, "D:\\p\\.cf\\config.json"},
      {{"\\\\host\\share", "a"}, "\\\\host\\share\\a"},
      {{"\\", "host\\share"}, "\\host\\share"},
      {{"/", "/host/share", "x"}, "\\host\\share\\x"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(joinWindowsPath(c.parts), c.expected) << ::testing::PrintToString(c.parts);
  }
}

TEST(JoinPath, FollowsTheRulesOfThisSystem) {
  const std::string home = "/home/u";
  const std::vector<std::string> parts = {home, ".corvala"};
#ifdef _WIN32
  EXPECT_EQ(joinPath({home, ".corvala"}), joinWindowsPath(parts));
  EXPECT_EQ(cleanPath("a/./b"), "a\\b");
#else
  EXPECT_EQ(joinPath({home, ".corvala"}), "/home/u/.corvala");
  EXPECT_EQ(cleanPath("a/./b"), "a/b");
#endif
  EXPECT_EQ(joinPath({"", "", "x"}), "x");
}

}  // namespace
}  // namespace base
