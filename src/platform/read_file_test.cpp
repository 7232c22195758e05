/*
 * Holds readRegularFile to its contract: the exact bytes of a regular file no larger than the
 * limit, and an error for anything else. The tests make their files in a temporary directory or
 * use devices and /proc, then compare the error's text and its notFound flag, which is expected to
 * be set for a missing path alone. The error text starts with "open" or "read" and the path as the
 * caller gave it. Links and FIFOs are tried only outside Windows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "testing/fifo.h"
#endif

namespace platform {
namespace {

using testing::StartsWith;
using testing_support::TempDir;

constexpr size_t kLimit = 16;

TEST(ReadRegularFile, ReadsARegularFileUpToTheLimit) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  // Sixteen bytes must still pass, so the limit is inclusive. The last row gives its length
  // because a plain literal would stop at the leading NUL; its "\r\n" must come back untranslated.
  const Case cases[] = {
      {"empty", ""},
      {"short", "{\"a\": 1}"},
      {"exactly the limit", std::string(kLimit, 'x')},
      {"bytes of every value", std::string("\0\xff\r\n", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's name is also the file's name, so names must be unique and valid in a path.
    auto read = readRegularFile(dir.write(c.name, c.content), kLimit);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, c.content);
  }
}

TEST(ReadRegularFile, RefusesAFileOverTheLimit) {
  TempDir dir;
  // 17 bytes, the smallest size to be refused.
  const std::string oneMore = dir.write("one-more", std::string(kLimit + 1, 'x'));
  // Sparse: refused by its size, without reading a byte of it.
  const std::string huge = dir.write("huge", "");
  std::filesystem::resize_file(huge, uintmax_t{1} << 30);
  for (const std::string& path : {oneMore, huge}) {
    SCOPED_TRACE(path);
    auto read = readRegularFile(path, kLimit);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "read " + path + ": file too large");
    EXPECT_FALSE(read.error().notFound);
  }
}

TEST(ReadRegularFile, MissingFileAndDirectoryReadAsBefore) {
  TempDir dir;
  const std::string missing = dir.str() + "/none.json";
  auto absent = readRegularFile(missing, kLimit);
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().notFound);
  EXPECT_THAT(absent.error().text(), StartsWith("open " + missing + ": "));

  auto directory = readRegularFile(dir.str(), kLimit);
  ASSERT_FALSE(directory);
  EXPECT_FALSE(directory.error().notFound);
  // The system's own wording is compared only where it is known; elsewhere the prefix and the flag
  // have to do.
  if (testing_support::kPosixReasons) {
    EXPECT_EQ(absent.error().text(), "open " + missing + ": no such file or directory");
    EXPECT_EQ(directory.error().text(), "read " + dir.str() + ": is a directory");
  }
}

#ifdef _WIN32

TEST(ReadRegularFile, RefusesADevice) {
  auto read = readRegularFile("NUL", kLimit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "read NUL: not a regular file");
}

#else

TEST(ReadRegularFile, RefusesDevicesAndLinksToThem) {
  TempDir dir;
  const std::string link = dir.str() + "/config.json";
  // The check must look at what the link leads to, while the error still names the link.
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  // One device never ends and the other is empty at once, so neither can be told by the amount
  // read.
  for (const std::string& path : {std::string("/dev/zero"), link, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    auto read = readRegularFile(path, kLimit);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "read " + path + ": not a regular file");
  }
}

// Opening a FIFO that no one writes to would wait for a writer for ever.
TEST(ReadRegularFile, RefusesAFifoWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string fifo = dir.str() + "/fifo";
  ASSERT_TRUE(testing_support::makeFifo(fifo));
  auto read = testing_support::returnsPromptly(fifo, [&] { return readRegularFile(fifo, kLimit); });
  // The outer value tells whether the call came back at all, the inner one what it returned.
  ASSERT_TRUE(read) << "reading a FIFO without a writer waits";
  ASSERT_FALSE(*read);
  EXPECT_EQ(read->error().text(), "read " + fifo + ": not a regular file");
}

// A file whose size the system does not tell beforehand, as those of /proc,
// is still held to the limit while read.
TEST(ReadRegularFile, HoldsAFileOfUntoldSizeToTheLimit) {
  const std::string path = "/proc/self/status";
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no file of untold size here";
  auto whole = readRegularFile(path, size_t{1} << 20);
  ASSERT_TRUE(whole) << whole.error().text();
  // Shows that the file really exceeds 16 bytes, so the refusal below comes from the limit.
  EXPECT_GT(whole->size(), kLimit);
  auto read = readRegularFile(path, kLimit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "read " + path + ": file too large");
}

#endif

}  // namespace
}  // namespace platform
