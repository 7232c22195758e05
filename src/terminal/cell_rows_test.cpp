/*
 * Fills a CellRows with whole cells and with a cell grown in place, then reads it back as nested
 * vectors to check that the bounds of rows and cells hold for empty rows, for empty cells and
 * after clear().
 */
#include "terminal/cell_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal {
namespace {

std::vector<std::vector<std::string>> contents(const CellRows& rows) {
  std::vector<std::vector<std::string>> all(rows.rows());
  for (size_t row = 0; row < rows.rows(); ++row) {
    for (size_t column = 0; column < rows.cells(row); ++column) all[row].emplace_back(rows.cell(row, column));
  }
  return all;
}

TEST(CellRows, KeepsEachRowsCellsApart) {
  CellRows rows;
  rows.addRow();  // a row without cells
  rows.addRow();
  rows.addCell("a");
  rows.addCell("");
  // Two appends between open() and close() have to come back as one cell, "bc".
  rows.open() += "b";
  rows.open() += "c";
  rows.close();
  EXPECT_EQ(rows.addRow(), 2u);
  // The length 3 keeps the NUL byte; without it the string would end after x.
  rows.addCell(std::string("x\0y", 3));
  rows.addRow();
  rows.addCell("");
  EXPECT_EQ(contents(rows), (std::vector<std::vector<std::string>>{{}, {"a", "", "bc"}, {std::string("x\0y", 3)}, {""}}));
  rows.clear();
  EXPECT_EQ(rows.rows(), 0u);
  rows.addRow();
  rows.addCell("again");
  EXPECT_EQ(contents(rows), (std::vector<std::vector<std::string>>{{"again"}}));
}

}  // namespace
}  // namespace terminal
