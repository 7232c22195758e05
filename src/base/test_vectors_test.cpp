/*
 * Checks the table reader itself, with literal fields and with one real table.
 */
#include "base/test_vectors.h"

#include <gtest/gtest.h>

namespace base::testing {
namespace {

TEST(VectorFields, EscapesAreUndoneOnce) {
  EXPECT_EQ(unescapeField(R"(a\tb\nc\rd)"), "a\tb\nc\rd");
  EXPECT_EQ(unescapeField(R"(\\x85)"), "\\x85");  // an escaped backslash, then text
  EXPECT_EQ(unescapeField(R"(\x85\xC2)"), "\x85\xc2");
  EXPECT_EQ(unescapeField(R"("\\n")"), "\"\\n\"");
  EXPECT_EQ(unescapeField(""), "");
  // The length is given because the string would otherwise end at its zero byte.
  EXPECT_EQ(bytesFromHex("61 ff 00"), std::string("a\xff\0", 3));
}

TEST(VectorFields, TablesAreKeyedByHeader) {
  const std::vector<Row> rows = readTsv("parsebool.tsv");
  // Stops the test here, since front() of an empty vector is undefined.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().at("input"), "");
  EXPECT_EQ(rows.front().at("go1.4_value"), "false");
}

}  // namespace
}  // namespace base::testing
