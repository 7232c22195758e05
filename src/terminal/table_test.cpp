/*
 * Compares the text a PrintableTable writes with the expected lines, for alignment, colours,
 * repeated printing, rows taken from a CellRows and rows of uneven length. A test sets the colour
 * state first, then fills a table over the fixture's string stream, prints it and looks at what
 * written() returns. Because written() also empties the stream, the output of successive Print
 * calls can be checked one by one.
 */
#include "terminal/table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "terminal/color_test_support.h"

namespace terminal {
namespace {

class TableTest : public ColorState {
 protected:
  // Everything written since the last call.
  std::string written() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }

  std::ostringstream out_;
};

// The gap after a cell, written after the last one of a line too.
const std::string kGap = "   ";

TEST_F(TableTest, AlignsColumnsToTheWidestCell) {
  useColors(true);
  PrintableTable table(out_, {"Name", "Phase"});
  table.Add({"a", "rampup"});
  table.Add({"longer", "test"});
  table.Print();
  // The first column is 6 wide, from "longer": "Name" gets 2 spaces and "a" gets 5 before the gap.
  // The padding follows the reset sequence and so is not coloured.
  EXPECT_EQ(written(), HeaderColor("Name") + "  " + kGap + HeaderColor("Phase") + kGap + "\n" +
                           TableContentHeaderColor("a") + "     " + kGap + "rampup" + kGap + "\n" +
                           TableContentHeaderColor("longer") + kGap + "test" + kGap + "\n");
}

TEST_F(TableTest, WithoutColoursHeaderIsPlainWithSamePadding) {
  useColors(false);
  PrintableTable table(out_, {"Name", "Phase"});
  table.Add({"a", "rampup"});
  table.Add({"longer", "test"});
  table.Print();
  EXPECT_EQ(written(),
            "Name     Phase   \n"
            "a        rampup   \n"
            "longer   test   \n");
}

TEST_F(TableTest, HeaderIsWrittenOnceAndOnlyNewRowsFollow) {
  useColors(false);
  PrintableTable table(out_, {"Id", "Label"});
  table.Print();
  EXPECT_EQ(written(), "Id   Label   \n");
  table.Print();
  EXPECT_EQ(written(), "");
  table.Add({"1", "web"});
  table.Print();
  // "Id" holds the first column at 2, so "1" gets one space and the gap.
  EXPECT_EQ(written(), "1    web   \n");
  // Widths only grow: the later row is aligned to everything seen so far.
  table.Add({"12345", "api"});
  table.Add({"2", "db"});
  table.Print();
  // "12345" widens the first column to 5, which gives "2" four spaces before the gap. The header
  // line already written keeps its old spacing.
  EXPECT_EQ(written(),
            "12345   api   \n"
            "2       db   \n");
}

// Rows made elsewhere are queued in the order asked for: all of them as
// they are, some of them, or after rows queued before.
TEST_F(TableTest, QueuesTheRowsAskedForOfRowsMadeElsewhere) {
  useColors(false);
  // Makes fresh rows for each case, because Add takes them as an rvalue and may move their
  // contents away.
  auto made = [] {
    CellRows rows;
    for (const char* name : {"a", "bb", "ccc"}) {
      rows.addRow();
      rows.addCell(name);
      rows.addCell("x");
    }
    return rows;
  };
  struct Case {
    const char* name;
    // When true, the table cannot take over the made rows whole and has to copy them behind its
    // own.
    bool queuedBefore;
    std::vector<size_t> which;
    std::string expected;
  };
  // Rows not asked for must not widen a column: with none chosen, "N" is followed by the gap
  // alone, while "ccc" adds two spaces.
  const std::vector<Case> cases = {
      {"every row in order", false, {0, 1, 2}, "N     V   \na     x   \nbb    x   \nccc   x   \n"},
      {"some, reordered", false, {2, 0}, "N     V   \nccc   x   \na     x   \n"},
      {"none", false, {}, "N   V   \n"},
      {"after a row queued before", true, {0, 1, 2}, "N     V   \nz     y   \na     x   \nbb    x   \nccc   x   \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintableTable table(out_, {"N", "V"});
    if (c.queuedBefore) table.Add({"z", "y"});
    table.Add(made(), c.which);
    table.Print();
    EXPECT_EQ(written(), c.expected);
  }
}

TEST_F(TableTest, ColourSequencesTakeNoRoom) {
  useColors(true);
  PrintableTable table(out_, {"A", "Status", "C"});
  table.Add({"1", SuccessColor("ok"), "z"});
  table.Add({"2", "failed", "z"});
  table.Print();
  const std::string lines = written();
  // "Status" is 6 wide and "ok" counts 2, so four spaces come before the gap, although the
  // coloured cell has 13 bytes.
  const std::string expected = TableContentHeaderColor("1") + kGap + SuccessColor("ok") + "    " +
                               kGap + "z" + kGap + "\n";
  EXPECT_NE(lines.find(expected), std::string::npos) << lines;
}

TEST_F(TableTest, WidthCountsCharactersNotBytes) {
  useColors(false);
  PrintableTable table(out_, {"N", "X"});
  table.Add({"\xC3\xA9t\xC3\xA9", "1"});       // été: 3 characters, 5 bytes
  table.Add({"\xE6\x97\xA5\xE6\x9C\xAC", "2"});  // 日本: 2 characters, 6 bytes
  table.Add({"abcd", "3"});
  table.Print();
  // "abcd" makes the column 4 wide, so the cell of 3 characters gets one space and the cell of 2
  // gets two. Counted in bytes, those cells would have been the wider ones, with 5 and 6.
  EXPECT_EQ(written(),
            "N      X   \n"
            "\xC3\xA9t\xC3\xA9    1   \n"
            "\xE6\x97\xA5\xE6\x9C\xAC     2   \n"
            "abcd   3   \n");
}

TEST_F(TableTest, RowsShorterOrLongerThanTheHeaderAreWrittenAsTheyAre) {
  useColors(false);
  PrintableTable table(out_, {"A", "B"});
  table.Add({"only"});
  table.Add({"x", "y", "extra"});
  table.Print();
  // "only" widens the first column to 4 although its row has no second cell. "extra" lies beyond
  // the two headers and is followed by the gap without padding.
  EXPECT_EQ(written(),
            "A      B   \n"
            "only   \n"
            "x      y   extra   \n");
}

}  // namespace
}  // namespace terminal
