#pragma once
// Left-aligned text columns under a coloured header line.

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_rows.h"

namespace terminal {

class Table {
 public:
  virtual ~Table() = default;
  // Queues one row; nothing is written yet.
  virtual void Add(std::vector<std::string> row) = 0;
  // Queues the rows `which` of `rows`, in that order.
  virtual void Add(CellRows&& rows, std::span<const size_t> which) = 0;
  // Writes the header line the first time, then the rows queued since.
  virtual void Print() = 0;
};

// Column widths count code points after colour sequences are removed, and
// only ever grow, so a later Print aligns to everything seen so far. Each
// cell is followed by three spaces; the last column is not padded.
class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);

  void Add(std::vector<std::string> row) override;
  void Add(CellRows&& rows, std::span<const size_t> which) override;
  void Print() override;

 private:
  // Raises the columns' widths to the row's cells'; keeps every cell's
  // width in `widths` when given.
  void raiseWidths(const CellRows& rows, size_t row, std::vector<size_t>* widths);
  // `widths`: the row's cells' own, or none for the header.
  void appendLine(std::string& out, const CellRows& rows, size_t row, bool isHeader, const size_t* widths) const;
  void appendCell(std::string& out, size_t column, std::string_view text) const;
  void appendCell(std::string& out, size_t column, std::string_view text, size_t textWidth) const;

  std::ostream& writer_;
  CellRows headers_;  // one row
  size_t columns_;
  bool headerPrinted_ = false;
  std::vector<size_t> maxSizes_;
  CellRows rows_;
};

}  // namespace terminal
